#include "RosterRegistration.h"

#include "RosterFolder.h"
#include "RosterLink.h"
#include "StartLock.h"
#include "base/Signature.h"
#include "storage/ApplicationDirectory.h"

#include <Looper.h>
#include <Message.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Peers of this user may hold this many connections at once; more are
// closed at once rather than left to pile up.
constexpr size_t kMaxConnections = 32;
constexpr int kBacklog = 64;

struct Connection {
    int fd;
    std::string buffer;
    std::chrono::steady_clock::time_point deadline;
};

void Answer(int fd, char answer)
{
    send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}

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
    if (peer.state == roster::PeerState::Running || peer.state == roster::PeerState::Busy) {
        base::ReportOnce("roster: " + signature + " is registered by process " + std::to_string(peer.pid)
            + " already; this copy is not registered");
        return nullptr;
    }
    if (peer.state == roster::PeerState::Foreign) {
        base::ReportOnce(
            "roster: " + files.socket + " belongs to another user; " + signature + " is not registered");
        return nullptr;
    }
    // Only with the lock held may a socket without a listener be taken for
    // stale: otherwise it may be a copy between bind and listen.
    if (peer.state == roster::PeerState::Stale && locked)
        unlink(files.socket.c_str());

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    roster::UnixAddress address(files.socket);
    if (!address.IsValid() || bind(fd, address.Address(), address.Length()) != 0) {
        base::ReportOnce("roster: cannot bind " + files.socket + ": " + std::strerror(errno) + "; "
            + signature + " is not registered");
        close(fd);
        return nullptr;
    }
    chmod(files.socket.c_str(), 0600);
    if (listen(fd, kBacklog) != 0) {
        unlink(files.socket.c_str());
        close(fd);
        return nullptr;
    }
    storage::RecordRunningApplication(signature);

    std::unique_ptr<RosterRegistration> registration(new RosterRegistration(target, fd, files.socket));
    if (registration->m_wakeFds[0] < 0)
        return nullptr;
    registration->m_thread = std::thread([raw = registration.get()] { raw->Listen(); });
    return registration;
}

RosterRegistration::RosterRegistration(BLooper* target, int listenFd, std::string socketPath)
    : m_target(target)
    , m_listenFd(listenFd)
    , m_socketPath(std::move(socketPath))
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
    // Remove the socket only if it is still the one this copy bound.
    struct stat info;
    if (stat(m_socketPath.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        unlink(m_socketPath.c_str());
    close(m_listenFd);
    for (int fd : m_wakeFds) {
        if (fd >= 0)
            close(fd);
    }
}

void RosterRegistration::Listen()
{
    using Clock = std::chrono::steady_clock;
    std::vector<Connection> connections;
    std::vector<char> chunk(64 * 1024);

    for (;;) {
        std::vector<pollfd> watched { { m_wakeFds[0], POLLIN, 0 }, { m_listenFd, POLLIN, 0 } };
        auto now = Clock::now();
        int timeout = -1;
        for (const Connection& connection : connections) {
            watched.push_back({ connection.fd, POLLIN, 0 });
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(connection.deadline - now).count();
            left = std::max<long long>(left, 0) + 1;
            if (timeout < 0 || left < timeout)
                timeout = static_cast<int>(left);
        }
        if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break;

        std::vector<bool> drop(connections.size(), false);
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            if (!watched[i + 2].revents)
                continue;
            ssize_t count = recv(connection.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (count <= 0) {
                drop[i] = true; // closed, perhaps in the middle of a record: dropped
                continue;
            }
            connection.buffer.append(chunk.data(), static_cast<size_t>(count));
            for (;;) {
                BMessage message;
                roster::RecordRead read = roster::TakeRecord(connection.buffer, &message);
                if (read == roster::RecordRead::Incomplete)
                    break;
                if (read != roster::RecordRead::Taken) {
                    // After a malformed record the framing cannot be trusted.
                    if (read == roster::RecordRead::BadMessage)
                        Answer(connection.fd, roster::kRefused);
                    drop[i] = true;
                    break;
                }
                bool posted = m_target->PostMessage(&message) == B_OK;
                Answer(connection.fd, posted ? roster::kAccepted : roster::kRefused);
                connection.deadline = Clock::now() + roster::kRecordDeadline;
            }
        }
        now = Clock::now();
        for (size_t i = 0; i < connections.size(); ++i) {
            if (!drop[i] && now >= connections[i].deadline)
                drop[i] = true; // a silent or slow peer
        }
        std::vector<Connection> kept;
        for (size_t i = 0; i < connections.size(); ++i) {
            if (drop[i])
                close(connections[i].fd);
            else
                kept.push_back(std::move(connections[i]));
        }
        connections.swap(kept);

        if (watched[1].revents & POLLIN) {
            int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ucred credentials {};
                socklen_t length = sizeof credentials;
                bool sameUser = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
                    && credentials.uid == geteuid();
                if (!sameUser || connections.size() >= kMaxConnections)
                    close(fd);
                else
                    connections.push_back({ fd, {}, Clock::now() + roster::kRecordDeadline });
            }
        }
    }
    for (Connection& connection : connections)
        close(connection.fd);
}
