#include "RosterRegistration.h"

#include "KeyPressTaker.h"
#include "MessageReply.h"
#include "RosterFolder.h"
#include "RosterLink.h"
#include "StartLock.h"
#include "base/Signature.h"
#include "storage/ApplicationDirectory.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Peers of this user may hold this many connections at once; beyond that
// the one idle for longest is closed to make room. A real hand-off sends its
// record as it connects, so it is served as soon as it is accepted.
constexpr size_t kMaxConnections = 32;
// Beside them, at most this many connections of senders that wait until
// their message has been handled (further copies started at once while the
// application is busy).
constexpr size_t kMaxWaitingConnections = 512;
// At most this many distinct records wait in the application's queue at a
// time (while it is blocked, in an alert say); more are refused.
constexpr size_t kMaxQueued = 16;
// New connections taken in one turn of the loop, so that a flood of them
// cannot keep the connections already open from being read.
constexpr int kAcceptsPerTurn = 256;

void Answer(int fd, char answer)
{
    send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A sender waits for the answer to its record; one that has hung up gave up
// waiting (this copy was stopped, say), and what it asked for must not
// happen later as a surprise.
bool SenderHasGone(int fd)
{
    pollfd state { fd, POLLRDHUP, 0 };
    return poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

}

// Wakes the listener when the looper is done with a message a sender waits
// for; shared with the receipts, so that it outlives whichever goes last.
struct RosterRegistration::HandledWake {
    int fds[2] = { -1, -1 };
    HandledWake()
    {
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
    ~HandledWake()
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    void Wake() const
    {
        char byte = 0;
        while (write(fds[1], &byte, 1) < 0 && errno == EINTR) { }
    }
};

namespace {

// Held by the queued message; its end wakes the listener.
struct Receipt {
    std::shared_ptr<const RosterRegistration::HandledWake> wake;
    ~Receipt()
    {
        if (wake)
            wake->Wake();
    }
};

}

struct RosterRegistration::Connection {
    int fd;
    std::string buffer;
    Clock::time_point deadline;
    bool finished = false;
    // A sender that waits for its message to be handled.
    std::shared_ptr<MessageReply> reply = {};
    std::weak_ptr<const void> receipt = {};
};

// A record posted to the application and not yet handled: its receipt
// expires when the looper is done with it.
struct RosterRegistration::Queued {
    std::string flattened;
    std::weak_ptr<const void> receipt;
    std::shared_ptr<MessageReply> reply; // when a sender waits for it
    bool unwaited; // a sender that does not wait asked for it
};

std::unique_ptr<RosterRegistration> RosterRegistration::Register(
    const std::string& signature, BLooper* target)
{
    std::optional<std::string> folder = base::UserFolder();
    if (!folder)
        return nullptr;
    std::string canonical = base::CanonicalSignature(signature);
    roster::SignatureFiles files = roster::FilesFor(*folder, canonical);

    // Kept from GetAppList when that found nothing; taken here otherwise.
    bool locked = roster::AcquireStartLock(canonical, files.lock);
    struct Release {
        std::string signature;
        ~Release() { roster::ReleaseStartLock(signature); }
    } release { canonical };

    roster::Peer peer = roster::Connect(files.socket, 2000000);
    if (peer.fd >= 0)
        close(peer.fd);
    if (peer.state == roster::PeerState::Running) {
        base::ReportOnce("roster: " + signature + " runs as process " + std::to_string(peer.pid)
            + " on this display already; this copy does not run");
        return nullptr;
    }
    if (peer.state == roster::PeerState::Busy) {
        base::ReportOnce("roster: " + signature
            + " is registered on this display by a process that does not answer; this copy does not run");
        return nullptr;
    }
    if (peer.state == roster::PeerState::Foreign) {
        base::ReportOnce("roster: " + base::ShownPath(files.socket) + " belongs to another user; " + signature
            + " does not run");
        return nullptr;
    }
    // Only with the lock held may a socket without a listener be taken for
    // stale: otherwise it is a copy between bind and listen that holds the
    // lock and does not go on (stopped, say).
    if (peer.state == roster::PeerState::Stale && !locked) {
        std::optional<pid_t> starting = roster::RegisteredProcess(files.lock);
        std::string who = starting ? "process " + std::to_string(*starting) : "another process";
        base::ReportOnce("roster: " + signature + " is being started on this display by " + who
            + ", which does not go on; this copy does not run");
        return nullptr;
    }
    if (peer.state == roster::PeerState::Stale)
        unlink(files.socket.c_str());
    if (!locked)
        base::ReportOnce("roster: the start lock " + base::ShownPath(files.lock)
            + " stayed taken by another process; going on without it");

    auto refuse = [&](const std::string& call) {
        base::ReportOnce("roster: cannot " + call + " " + base::ShownPath(files.socket) + ": "
            + std::strerror(errno) + "; " + signature + " does not run");
        return nullptr;
    };
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return refuse("make a socket for");
    roster::UnixAddress address(files.socket);
    if (!address.IsValid() || bind(fd, address.Address(), address.Length()) != 0) {
        refuse("bind");
        close(fd);
        return nullptr;
    }
    chmod(files.socket.c_str(), 0600);
    // Non-blocking, so that the listener takes every waiting connection and
    // then goes back to its poll.
    if (fcntl(fd, F_SETFL, O_NONBLOCK) != 0 || listen(fd, SOMAXCONN) != 0) {
        refuse("listen on");
        unlink(files.socket.c_str());
        close(fd);
        return nullptr;
    }
    storage::RecordRunningApplication(signature);
    roster::RecordRegisteredProcess(canonical);

    std::unique_ptr<RosterRegistration> registration(
        new RosterRegistration(target, fd, files.socket, files.lock));
    if (registration->m_wakeFds[0] < 0 || registration->m_handledWake->fds[0] < 0)
        return refuse("make the listener's wake pipe for");
    registration->m_thread = std::thread([raw = registration.get()] {
        pthread_setname_np(pthread_self(), "roster-listen");
        raw->Listen();
    });
    return registration;
}

RosterRegistration::RosterRegistration(
    BLooper* target, int listenFd, std::string socketPath, std::string lockPath)
    : m_target(target)
    , m_listenFd(listenFd)
    , m_socketPath(std::move(socketPath))
    , m_lockPath(std::move(lockPath))
    , m_chunk(64 * 1024)
    , m_handledWake(std::make_shared<HandledWake>())
{
    struct stat info;
    if (stat(m_socketPath.c_str(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakeFds[0] = m_wakeFds[1] = -1;
}

RosterRegistration::~RosterRegistration()
{
    if (m_thread.joinable()) {
        char byte = 0;
        while (write(m_wakeFds[1], &byte, 1) < 0 && errno == EINTR) { }
        m_thread.join();
    }
    for (Connection& connection : m_connections)
        close(connection.fd);
    // Remove the socket only if it is still the one this copy bound.
    struct stat info;
    bool ours = stat(m_socketPath.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode;
    if (ours)
        unlink(m_socketPath.c_str());
    close(m_listenFd);
    // The lock file goes too, unless a copy is starting with it. A socket
    // that another copy bound since belongs to that copy's lock. The record
    // of where the application lies stays: a launch by signature still finds
    // an application that ran before.
    if (ours)
        roster::RemoveStartLockIfFree(m_lockPath);
    for (int fd : m_wakeFds) {
        if (fd >= 0)
            close(fd);
    }
}

void RosterRegistration::Listen()
{
    for (;;) {
        std::vector<pollfd> watched = Watched();
        if (poll(watched.data(), watched.size(), MillisecondsToNextDeadline()) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break; // the registration is going
        ReadConnections(watched);
        if (watched[2].revents & POLLIN)
            AnswerHandled();
        CloseFinished();
        if (watched[1].revents & POLLIN)
            AcceptWaiting();
    }
}

// The wake pipe, the listening socket, the pipe of handled messages, then
// each connection in order.
std::vector<pollfd> RosterRegistration::Watched() const
{
    std::vector<pollfd> watched { { m_wakeFds[0], POLLIN, 0 }, { m_listenFd, POLLIN, 0 },
        { m_handledWake->fds[0], POLLIN, 0 } };
    for (const Connection& connection : m_connections)
        watched.push_back({ connection.fd, POLLIN, 0 });
    return watched;
}

int RosterRegistration::MillisecondsToNextDeadline() const
{
    if (m_connections.empty())
        return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const Connection& connection : m_connections)
        next = std::min(next, connection.deadline);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

void RosterRegistration::ReadConnections(const std::vector<pollfd>& watched)
{
    // Only the connections that were watched: AcceptWaiting has not run yet.
    for (size_t i = 0; i < m_connections.size() && i + kFirstConnection < watched.size(); ++i) {
        if (watched[i + kFirstConnection].revents)
            Read(m_connections[i]);
    }
    Clock::time_point now = Clock::now();
    for (Connection& connection : m_connections) {
        if (now >= connection.deadline)
            connection.finished = true; // a silent or slow peer
    }
}

// Takes every whole record that has arrived on the connection.
void RosterRegistration::Read(Connection& connection)
{
    ssize_t count = recv(connection.fd, m_chunk.data(), m_chunk.size(), MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        connection.finished = true; // closed, perhaps in the middle of a record: dropped
        return;
    }
    connection.buffer.append(m_chunk.data(), static_cast<size_t>(count));
    // A sender that waits sends nothing more: its connection is the reply's.
    if (connection.reply) {
        connection.finished = true;
        return;
    }
    for (;;) {
        BMessage message;
        bool waits = false;
        roster::RecordRead read = roster::TakeRecord(connection.buffer, &message, &waits);
        if (read == roster::RecordRead::Incomplete)
            return;
        if (read != roster::RecordRead::Taken) {
            // After a malformed record the framing cannot be trusted.
            if (read == roster::RecordRead::BadMessage)
                Answer(connection.fd, roster::kRefused);
            connection.finished = true;
            return;
        }
        if (SenderHasGone(connection.fd)) {
            connection.finished = true;
            return;
        }
        if (message.what == kHandedKeyPress) {
            // Straight to the keyboard, with the moment it came: the
            // application's queue may be held (its About box), and a press
            // must not wait there to launch later.
            Answer(connection.fd,
                appkit::TakeKeyPress(message, Clock::now()) ? roster::kAccepted : roster::kRefused);
        } else if (waits) {
            Deliver(connection, message, true);
            if (connection.reply) {
                connection.deadline = Clock::now() + roster::kReplyDeadline;
                return;
            }
        } else
            Deliver(connection, message, false);
        connection.deadline = Clock::now() + roster::kRecordDeadline;
    }
}

// Sends each waiting sender whose message the looper is done with the
// handler's reply, or ends its connection when the message was dropped.
void RosterRegistration::AnswerHandled()
{
    char bytes[64];
    while (read(m_handledWake->fds[0], bytes, sizeof bytes) > 0) { }
    for (Connection& connection : m_connections) {
        if (!connection.reply || connection.finished || !connection.receipt.expired())
            continue;
        if (connection.reply->handled) {
            uint32 code = connection.reply->code;
            char reply[4];
            for (int b = 0; b < 4; ++b)
                reply[b] = static_cast<char>((code >> (8 * b)) & 0xff);
            send(connection.fd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        connection.reply.reset();
        connection.finished = true;
    }
}

// Posts the message unless the same one still waits in the application's
// queue: then this request is served by that one (and a sender that waits
// learns how that one was handled). Either way it is answered.
void RosterRegistration::Deliver(Connection& connection, const BMessage& message, bool waits)
{
    std::erase_if(m_queued, [](const Queued& queued) { return queued.receipt.expired(); });
    std::string flattened = message.Flatten();
    for (Queued& queued : m_queued) {
        if (queued.flattened != flattened || (waits && !queued.reply))
            continue;
        Answer(connection.fd, roster::kAccepted);
        if (waits) {
            connection.reply = queued.reply;
            connection.receipt = queued.receipt;
        } else
            queued.unwaited = true;
        return;
    }
    if (m_queued.size() >= kMaxQueued) {
        Answer(connection.fd, roster::kRefused);
        return;
    }
    std::shared_ptr<const void> receipt
        = std::make_shared<Receipt>(Receipt { waits ? m_handledWake : nullptr });
    BMessage posted = message;
    if (waits)
        posted.m_reply = std::make_shared<MessageReply>();
    bool taken = m_target->PostWithReceipt(posted, receipt) == B_OK;
    if (taken) {
        m_queued.push_back({ std::move(flattened), receipt, posted.m_reply, !waits });
        if (waits) {
            connection.reply = posted.m_reply;
            connection.receipt = receipt;
        }
    }
    Answer(connection.fd, taken ? roster::kAccepted : roster::kRefused);
}

// A sender that stopped waiting for a message not yet handled: unless
// another still waits for it, or one asked for it without waiting, it is
// dropped, so that it does not happen later as a surprise.
void RosterRegistration::GiveUp(const Connection& gone)
{
    for (const Connection& other : m_connections) {
        if (&other != &gone && !other.finished && other.reply == gone.reply)
            return;
    }
    for (const Queued& queued : m_queued) {
        if (queued.reply == gone.reply && queued.unwaited)
            return;
    }
    gone.reply->abandoned = true;
}

void RosterRegistration::CloseFinished()
{
    for (const Connection& connection : m_connections) {
        if (connection.finished && connection.reply && !connection.reply->handled)
            GiveUp(connection);
    }
    std::erase_if(m_connections, [](const Connection& connection) {
        if (connection.finished)
            close(connection.fd);
        return connection.finished;
    });
}

void RosterRegistration::AcceptWaiting()
{
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // none left (or a passing error: poll tells again)
        ucred credentials {};
        socklen_t length = sizeof credentials;
        bool sameUser = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
            && credentials.uid == geteuid();
        if (!sameUser) {
            close(fd);
            continue;
        }
        // Senders that wait for their reply have sent what they had: they
        // make room only for one another, beyond the room of the others.
        size_t waiting = std::count_if(m_connections.begin(), m_connections.end(),
            [](const Connection& connection) { return connection.reply != nullptr; });
        bool full = m_connections.size() - waiting >= kMaxConnections;
        if (full || waiting >= kMaxWaitingConnections) {
            // The oldest deadline belongs to the connection idle for longest.
            auto idlest = m_connections.end();
            for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
                if ((it->reply != nullptr) == !full
                    && (idlest == m_connections.end() || it->deadline < idlest->deadline))
                    idlest = it;
            }
            idlest->finished = true;
            if (idlest->reply && !idlest->reply->handled)
                GiveUp(*idlest);
            close(idlest->fd);
            m_connections.erase(idlest);
        }
        m_connections.push_back({ fd, {}, Clock::now() + roster::kRecordDeadline });
        // A hand-off's record is usually there already.
        Read(m_connections.back());
        if (m_connections.back().finished) {
            if (m_connections.back().reply && !m_connections.back().reply->handled)
                GiveUp(m_connections.back());
            close(m_connections.back().fd);
            m_connections.pop_back();
        }
    }
}
