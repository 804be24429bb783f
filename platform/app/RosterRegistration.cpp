#include "RosterRegistration.h"

#include "KeyPressTaker.h"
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

struct RosterRegistration::Connection {
    int fd;
    std::string buffer;
    Clock::time_point deadline;
    bool finished = false;
};

// A record posted to the application and not yet handled: its receipt
// expires when the looper is done with it.
struct RosterRegistration::Queued {
    std::string flattened;
    std::weak_ptr<const void> receipt;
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
    if (registration->m_wakeFds[0] < 0)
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
        CloseFinished();
        if (watched[1].revents & POLLIN)
            AcceptWaiting();
    }
}

// The wake pipe, the listening socket, then each connection in order.
std::vector<pollfd> RosterRegistration::Watched() const
{
    std::vector<pollfd> watched { { m_wakeFds[0], POLLIN, 0 }, { m_listenFd, POLLIN, 0 } };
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
    for (size_t i = 0; i < m_connections.size() && i + 2 < watched.size(); ++i) {
        if (watched[i + 2].revents)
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
    for (;;) {
        BMessage message;
        roster::RecordRead read = roster::TakeRecord(connection.buffer, &message);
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
            Answer(connection.fd, appkit::TakeKeyPress(message, Clock::now()) ? roster::kAccepted : roster::kRefused);
        } else
            Deliver(connection, message);
        connection.deadline = Clock::now() + roster::kRecordDeadline;
    }
}

// Posts the message unless the same one still waits in the application's
// queue: then this request is served by that one. Either way it is answered.
void RosterRegistration::Deliver(Connection& connection, const BMessage& message)
{
    std::erase_if(m_queued, [](const Queued& queued) { return queued.receipt.expired(); });
    std::string flattened = message.Flatten();
    for (const Queued& queued : m_queued) {
        if (queued.flattened == flattened) {
            Answer(connection.fd, roster::kAccepted);
            return;
        }
    }
    if (m_queued.size() >= kMaxQueued) {
        Answer(connection.fd, roster::kRefused);
        return;
    }
    auto receipt = std::make_shared<const char>('\0');
    bool posted = m_target->PostWithReceipt(message, receipt) == B_OK;
    if (posted)
        m_queued.push_back({ std::move(flattened), receipt });
    Answer(connection.fd, posted ? roster::kAccepted : roster::kRefused);
}

void RosterRegistration::CloseFinished()
{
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
        if (m_connections.size() >= kMaxConnections) {
            // The oldest deadline belongs to the connection idle for longest.
            auto idlest = std::min_element(m_connections.begin(), m_connections.end(),
                [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; });
            close(idlest->fd);
            m_connections.erase(idlest);
        }
        m_connections.push_back({ fd, {}, Clock::now() + roster::kRecordDeadline });
        // A hand-off's record is usually there already.
        Read(m_connections.back());
        if (m_connections.back().finished) {
            close(m_connections.back().fd);
            m_connections.pop_back();
        }
    }
}
