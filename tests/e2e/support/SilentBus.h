#pragma once

// A session bus that never answers: a Unix socket that listens, lets
// connections into its backlog or accepts them, and never reads a byte. A
// launch through it waits until its deadline, as on a desktop whose bus
// has hung.

#include <string>
#include <vector>

namespace testsupport {

class SilentBus {
public:
    /// Listens on path; IsListening() says whether that worked.
    explicit SilentBus(std::string path);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool IsListening() const { return m_listener >= 0; }
    /// For DBUS_SESSION_BUS_ADDRESS.
    std::string Address() const { return "unix:path=" + m_path; }

    /// Takes the connections that have come, without waiting, and keeps
    /// them open; whether any connection has come so far.
    bool Accept();

    /// Closes the socket and every connection and removes the path: the
    /// bus has gone away.
    void GoAway();

private:
    std::string m_path;
    int m_listener = -1;
    std::vector<int> m_connections;
};

}
