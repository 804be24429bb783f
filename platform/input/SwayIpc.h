#pragma once

// One connection to sway's IPC socket (the i3 protocol): each message is
// "i3-ipc", a 32-bit payload length and a 32-bit type in the machine's byte
// order, then the payload (a command list or JSON). Replies carry the type of
// their request; events, on a connection that subscribed, have the high bit
// set. Every wait has a deadline, so a sway that stops answering costs a
// bounded wait, never a hang. One thread at a time per connection.

#include <SupportDefs.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class SwayIpc {
public:
    enum MessageType : uint32 {
        kRunCommand = 0,
        kSubscribe = 2,
        kGetConfig = 9,
    };
    static constexpr uint32 kEventBit = 0x80000000;
    static constexpr uint32 kWorkspaceEvent = kEventBit | 0;
    static constexpr uint32 kShutdownEvent = kEventBit | 6;
    /// Larger payloads are taken for a broken stream.
    static constexpr uint32 kPayloadLimit = 16 * 1024 * 1024;

    struct Message {
        uint32 type;
        std::string payload;
    };

    /// The bytes of one message.
    static std::string Frame(uint32 type, std::string_view payload);
    /// Takes one whole message off the front of buffer; nullopt while it is
    /// incomplete, or, with *malformed set, when the bytes are no message.
    static std::optional<Message> Unframe(std::string* buffer, bool* malformed);

    /// Connects to the socket at path; nullptr with *why when it cannot.
    static std::unique_ptr<SwayIpc> Connect(const std::string& path, std::string* why);
    /// Takes over a connected stream socket.
    explicit SwayIpc(int fd);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    /// Sends a request and waits at most timeout for its reply, passing over
    /// events; nullopt with *why when it fails or the time is up.
    std::optional<std::string> Request(
        uint32 type, std::string_view payload, std::chrono::milliseconds timeout, std::string* why);
    /// The next message, waiting at most timeout; nullopt with *why empty
    /// when the time is up, with *why set when the connection failed.
    std::optional<Message> Next(std::chrono::milliseconds timeout, std::string* why);

    int Fd() const { return m_fd; }

private:
    bool Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline, std::string* why);

    int m_fd;
    std::string m_received;
};
