#include "SwayIpc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::string_view kMagic = "i3-ipc";
constexpr size_t kHeaderSize = kMagic.size() + 2 * sizeof(uint32);

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

}

std::string SwayIpc::Frame(uint32 type, std::string_view payload)
{
    std::string bytes(kMagic);
    uint32 length = uint32(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    bytes.append(payload);
    return bytes;
}

std::optional<SwayIpc::Message> SwayIpc::Unframe(std::string* buffer, bool* malformed)
{
    *malformed = false;
    size_t known = std::min(buffer->size(), kMagic.size());
    if (buffer->compare(0, known, kMagic.substr(0, known)) != 0) {
        *malformed = true;
        return std::nullopt;
    }
    if (buffer->size() < kHeaderSize)
        return std::nullopt;
    uint32 length;
    uint32 type;
    std::memcpy(&length, buffer->data() + kMagic.size(), sizeof length);
    std::memcpy(&type, buffer->data() + kMagic.size() + sizeof length, sizeof type);
    if (length > kPayloadLimit) {
        *malformed = true;
        return std::nullopt;
    }
    if (buffer->size() < kHeaderSize + length)
        return std::nullopt;
    Message message { type, buffer->substr(kHeaderSize, length) };
    buffer->erase(0, kHeaderSize + length);
    return message;
}

std::unique_ptr<SwayIpc> SwayIpc::Connect(const std::string& path, std::string* why)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *why = "the socket's path \"" + path + "\" is " + (path.empty() ? "empty" : "too long");
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // A Unix socket connects at once or not at all: no wait to bound.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *why = "cannot connect to " + path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<SwayIpc>(fd);
}

SwayIpc::SwayIpc(int fd)
    : m_fd(fd)
{
}

SwayIpc::~SwayIpc()
{
    close(m_fd);
}

bool SwayIpc::Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline, std::string* why)
{
    while (!bytes.empty()) {
        ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(size_t(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN) {
            *why = std::string("cannot send: ") + std::strerror(errno);
            return false;
        }
        pollfd writable { m_fd, POLLOUT, 0 };
        if (poll(&writable, 1, MillisecondsLeft(deadline)) == 0) {
            *why = "it took no request for too long";
            return false;
        }
    }
    return true;
}

std::optional<SwayIpc::Message> SwayIpc::Next(std::chrono::milliseconds timeout, std::string* why)
{
    why->clear();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        bool malformed;
        if (auto message = Unframe(&m_received, &malformed))
            return message;
        if (malformed) {
            *why = "it sent something that is no IPC message";
            return std::nullopt;
        }
        char chunk[4096];
        ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            m_received.append(chunk, size_t(got));
            continue;
        }
        if (got == 0) {
            *why = "it closed the connection";
            return std::nullopt;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            *why = std::string("cannot read: ") + std::strerror(errno);
            return std::nullopt;
        }
        pollfd readable { m_fd, POLLIN, 0 };
        int left = MillisecondsLeft(deadline);
        if (left == 0 || poll(&readable, 1, left) == 0)
            return std::nullopt;
    }
}

std::optional<std::string> SwayIpc::Request(
    uint32 type, std::string_view payload, std::chrono::milliseconds timeout, std::string* why)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!Send(Frame(type, payload), deadline, why))
        return std::nullopt;
    while (true) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::optional<Message> message = Next(std::max(left, std::chrono::milliseconds(0)), why);
        if (!message) {
            if (why->empty())
                *why = "it did not answer within " + std::to_string(timeout.count()) + " ms";
            return std::nullopt;
        }
        if (message->type == type)
            return std::move(message->payload);
    }
}
