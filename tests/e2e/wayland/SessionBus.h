#pragma once

// A private D-Bus session bus for one test, listening on a socket in the
// test's folder. It starts no service by itself (no service folders), so a
// test that stops a service knows it stays stopped.

#include "Process.h"

#include <chrono>
#include <memory>
#include <string>

namespace testsupport {

class SessionBus {
public:
    /// Starts the bus under root; Address() is empty when it did not start.
    explicit SessionBus(const std::string& root);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    /// "unix:path=...", or empty when the bus did not start.
    const std::string& Address() const { return m_address; }

    bool NameHasOwner(const std::string& name) const;
    bool WaitForName(const std::string& name, bool owned, std::chrono::milliseconds timeout) const;
    /// Calls a method with dbus-send's typed arguments ("string:f3"); what
    /// dbus-send printed, or nullopt when the call failed.
    std::optional<std::string> Call(const std::string& destination, const std::string& path,
        const std::string& method, const std::vector<std::string>& arguments = {}) const;

private:
    std::string m_root;
    std::string m_address;
    std::unique_ptr<Process> m_daemon;
};

/// Runs argv to its end (at most 20 s) with its output in scratch; what it
/// printed, or nullopt when it failed or did not end.
std::optional<std::string> Output(const std::vector<std::string>& argv, const std::string& scratch,
    const std::map<std::string, std::string>& environment = {});

}
