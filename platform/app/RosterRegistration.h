#pragma once

// One application's entry in the roster: its listening socket and the
// listener thread that accepts hand-offs from other processes of the same
// user and posts each message to the application. Silent, slow or flooding
// peers cost bounded memory and never keep a real hand-off waiting: the
// oldest connections give way to new ones, and a record that is still
// queued for the application, unhandled, is not queued a second time. Made
// by the BApplication constructor, destroyed by its destructor (which stops
// the thread and removes the socket and the start lock's file, each only
// while no other copy needs it). A key press handed in (kHandedKeyPress)
// goes to the keyboard's taker (KeyPressTaker.h) instead of the queue.

#include <SupportDefs.h>

#include <memory>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class BLooper;
class BMessage;

class RosterRegistration {
public:
    /// Registers signature for target; nullptr (with the reason on stderr)
    /// when the folder is refused or another copy is registered already.
    static std::unique_ptr<RosterRegistration> Register(const std::string& signature, BLooper* target);
    ~RosterRegistration();

    RosterRegistration(const RosterRegistration&) = delete;
    RosterRegistration& operator=(const RosterRegistration&) = delete;

private:
    struct Connection;
    struct Queued;

    RosterRegistration(BLooper* target, int listenFd, std::string socketPath, std::string lockPath);

    // The listener thread: it waits, reads what arrived, ends the
    // connections that are done, then takes the new ones; all in one thread,
    // so the connections and the queued records need no lock.
    void Listen();
    std::vector<pollfd> Watched() const;
    int MillisecondsToNextDeadline() const;
    void ReadConnections(const std::vector<pollfd>& watched);
    void Read(Connection& connection);
    void Deliver(Connection& connection, const BMessage& message);
    void CloseFinished();
    void AcceptWaiting();

    BLooper* m_target;
    int m_listenFd;
    int m_wakeFds[2] = { -1, -1 };
    std::string m_socketPath;
    std::string m_lockPath;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<Connection> m_connections;
    std::vector<Queued> m_queued;
    std::vector<char> m_chunk;
    std::thread m_thread;
};
