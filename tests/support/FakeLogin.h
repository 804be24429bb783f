#pragma once

// A private system bus for one test, with logind answered by our stand-in
// (FakeLogind.cpp): a dbus-daemon of its own on a socket in folder, and the
// fake service on it. Environment() gives the variable that sends a
// program's system-bus connection there. Both end with the object.

#include "Process.h"

#include <map>
#include <memory>
#include <string>

namespace testsupport {

struct FakeSessionState {
    bool active = true;
    bool locked = false;
    // The session's user: -1 for the test's own.
    long uid = -1;
    // Whether logind finds the session by the asking process, or only by
    // the id "c7" (a process started outside the session).
    bool foundByProcess = true;
    // Whether it answers at all: false takes every question and never
    // replies, as a logind that hangs.
    bool answers = true;
};

class FakeLogin {
public:
    FakeLogin(const std::string& folder, FakeSessionState state = {});
    ~FakeLogin();

    /// The bus's address, for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& Address() const { return m_address; }
    std::map<std::string, std::string> Environment() const
    {
        return { { "DBUS_SYSTEM_BUS_ADDRESS", m_address } };
    }

    /// Changes the session's Active or LockedHint, as logind does when the
    /// user switches sessions or locks the screen; fails the test when the
    /// change did not go through.
    void SetActive(bool active);
    void SetLocked(bool locked);

    /// Ends the stand-in and leaves the bus running without logind.
    void StopService();

private:
    void SetProperty(const char* name, bool value);

    std::string m_address;
    std::unique_ptr<Process> m_daemon;
    std::unique_ptr<Process> m_service;
};

/// A bus address where nothing listens.
std::string DeadBusAddress(const std::string& folder);

}
