#pragma once

// Which virtual console is in front, as the kernel shows it, and whether it
// is the one this login session runs on (XDG_VTNR). Without logind this is
// all that can be known of whose session is in front: another user's session
// on another console is told apart, a locked screen is not. The kernel marks
// its file with an urgent condition (POLLPRI) when the console changes, so it
// can be followed without being read at every turn.
//
// Used from one thread; no lock.

#include <string>

class ActiveConsole {
public:
    static constexpr const char* kActivePath = "/sys/class/tty/tty0/active";

    ActiveConsole() = default;
    ~ActiveConsole();
    ActiveConsole(const ActiveConsole&) = delete;
    ActiveConsole& operator=(const ActiveConsole&) = delete;

    /// Starts reading which console is in front, for a session on console
    /// number sessionConsole (XDG_VTNR). False when that is not a console
    /// number or the kernel does not say which console is in front.
    bool Open(const char* sessionConsole);
    /// The descriptor to wait on for an urgent condition; -1 before Open.
    int Fd() const { return m_fd; }
    /// "tty" and the session's console number.
    const std::string& SessionConsole() const { return m_sessionConsole; }

    /// Reads the console in front again: whether it is the session's.
    bool SessionInFront() const;

private:
    int m_fd = -1;
    std::string m_sessionConsole;
};
