#pragma once

// One application's entry in the roster: its listening socket and the
// listener thread that accepts hand-offs from other processes of the same
// user and posts each message to the application. Made by the BApplication
// constructor, destroyed by its destructor (which stops the thread and
// removes the socket).

#include <SupportDefs.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>

class BLooper;

class RosterRegistration {
public:
    /// Registers signature for target; nullptr (with the reason on stderr)
    /// when the folder is refused or another copy is registered already.
    static std::unique_ptr<RosterRegistration> Register(const std::string& signature, BLooper* target);
    ~RosterRegistration();

    RosterRegistration(const RosterRegistration&) = delete;
    RosterRegistration& operator=(const RosterRegistration&) = delete;

private:
    RosterRegistration(BLooper* target, int listenFd, std::string socketPath);
    void Listen();

    BLooper* m_target;
    int m_listenFd;
    int m_wakeFds[2] = { -1, -1 };
    std::string m_socketPath;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::thread m_thread;
};
