/*
 * Connects to a Unix socket, passes messages over it as length-prefixed records and parses such
 * records out of received bytes. Connect yields a descriptor whose timeouts then bound both the
 * sending of a record and the wait for its one-byte answer. SendRecord stops there, while
 * SendRecordAndWait goes on to read a four-byte reply code. TakeRecord is the receiving half and
 * works on a caller's buffer without touching a socket.
 */
#include "RosterLink.h"

#include "RosterFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roster {

namespace {

    void SetTimeouts(int fd, bigtime_t timeout)
    {
        // A zero timeval means no limit to the kernel, so it stands for B_INFINITE_TIMEOUT, and a
        // timeout of zero or less becomes 1 microsecond instead. 2500000 gives 2 s and 500000 us.
        timeval value {};
        if (timeout != B_INFINITE_TIMEOUT) {
            if (timeout <= 0)
                timeout = 1;
            value.tv_sec = static_cast<time_t>(timeout / 1000000);
            value.tv_usec = static_cast<suseconds_t>(timeout % 1000000);
        }
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    }

}

// The state stays None if the address or socket cannot be made, or connect fails in a way not
// singled out below, such as a missing file. Only Running hands out an open descriptor.
Peer Connect(const std::string& socketPath, bigtime_t timeout)
{
    Peer peer;
    UnixAddress address(socketPath);
    if (!address.IsValid())
        return peer;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return peer;
    // On a Unix socket the send timeout also bounds a connect that waits for
    // a full backlog.
    SetTimeouts(fd, timeout);
    int result;
    do
        result = connect(fd, address.Address(), address.Length());
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, as close may overwrite errno.
        int error = errno;
        close(fd);
        if (error == ECONNREFUSED)
            peer.state = PeerState::Stale;
        else if (error == EAGAIN || error == ETIMEDOUT)
            peer.state = PeerState::Busy;
        return peer;
    }
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != geteuid()) {
        close(fd);
        peer.state = PeerState::Foreign;
        return peer;
    }
    peer.state = PeerState::Running;
    peer.pid = credentials.pid;
    peer.fd = fd;
    return peer;
}

namespace {

    status_t Send(int fd, const BMessage& message, uint32 flags)
    {
        std::string body = message.Flatten();
        if (body.size() > kMaxRecordBytes)
            return B_BAD_VALUE;
        std::string record;
        // The flag fits beside the size because kMaxRecordBytes stays far below the top bit. A
        // 300-byte body with kWaitsForReply gives 0x8000012C, sent as 2C 01 00 80.
        uint32 length = static_cast<uint32>(body.size()) | flags;
        for (int shift = 0; shift < 32; shift += 8)
            record.push_back(static_cast<char>((length >> shift) & 0xff));
        record += body;

        size_t sent = 0;
        while (sent < record.size()) {
            // send may take only part of the record, hence the loop. MSG_NOSIGNAL turns a vanished
            // peer into an error instead of a SIGPIPE.
            ssize_t count = send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return errno == EAGAIN ? B_TIMED_OUT : B_BAD_PORT_ID;
            sent += static_cast<size_t>(count);
        }

        char answer = 0;
        ssize_t count;
        do
            count = recv(fd, &answer, 1, 0);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            return errno == EAGAIN ? B_TIMED_OUT : B_BAD_PORT_ID;
        // A count of 0 means the listener closed without answering, which counts as a refusal.
        return count == 1 && answer == kAccepted ? B_OK : B_BAD_PORT_ID;
    }

}

status_t SendRecord(int fd, const BMessage& message)
{
    return Send(fd, message, 0);
}

status_t SendRecordAndWait(
    int fd, const BMessage& message, bigtime_t replyTimeout, uint32* replyCode, bool* taken)
{
    *taken = false;
    status_t status = Send(fd, message, kWaitsForReply);
    if (status != B_OK)
        return status;
    *taken = true;
    // Until here the timeouts set by Connect applied; handling may take longer than posting.
    SetTimeouts(fd, replyTimeout);
    unsigned char bytes[4];
    size_t received = 0;
    while (received < sizeof bytes) {
        ssize_t count = recv(fd, bytes + received, sizeof bytes - received, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno == EAGAIN ? B_TIMED_OUT : B_BAD_PORT_ID;
        // The connection ended before a whole code arrived, so *replyCode stays untouched.
        if (count == 0)
            return B_BAD_PORT_ID;
        received += size_t(count);
    }
    *replyCode = uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    return B_OK;
}

RecordRead TakeRecord(std::string& buffer, BMessage* message, bool* waitsForReply)
{
    if (buffer.size() < 4)
        return RecordRead::Incomplete;
    uint32 length = 0;
    // Without the uint8 cast a byte of 0x80 or more could sign-extend and spoil the higher bits.
    for (size_t b = 0; b < 4; ++b)
        length |= uint32(static_cast<uint8>(buffer[b])) << (8 * b);
    if (waitsForReply)
        *waitsForReply = (length & kWaitsForReply) != 0;
    length &= ~kWaitsForReply;
    if (length == 0 || length > kMaxRecordBytes)
        return RecordRead::BadLength;
    // The first check guarantees four bytes, so the subtraction cannot wrap.
    if (buffer.size() - 4 < size_t(length))
        return RecordRead::Incomplete;
    if (message->Unflatten(buffer.data() + 4, length) != B_OK)
        return RecordRead::BadMessage;
    buffer.erase(0, 4 + size_t(length));
    return RecordRead::Taken;
}

}
