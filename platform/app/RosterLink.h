#pragma once

// The client side of the roster's sockets: reaching the application
// registered under a signature and handing it one message; and the framing
// of those records, which the listener reads with TakeRecord. Any thread.

#include <Message.h>
#include <SupportDefs.h>

#include <optional>
#include <string>
#include <sys/types.h>

namespace roster {

enum class PeerState {
    Running, // a listener of this user answered
    None, // no socket
    Stale, // a socket file nobody listens on
    Foreign, // a listener of another user: never trusted
    Busy, // the listener did not answer in time
};

struct Peer {
    PeerState state = PeerState::None;
    pid_t pid = -1;
    int fd = -1; // connected when Running; the caller closes it
};

/// Connects to socketPath; timeout in microseconds (B_INFINITE_TIMEOUT: none).
Peer Connect(const std::string& socketPath, bigtime_t timeout);

/// What TakeRecord found at the front of the bytes received so far.
enum class RecordRead {
    Incomplete, // not a whole record yet: wait for more bytes
    Taken, // one record, now gone from the buffer, read into the message
    BadLength, // a length of zero or over kMaxRecordBytes
    BadMessage, // a whole record that is no flattened message
};

/// Takes the first record (SendRecord's framing) off the front of buffer,
/// the bytes a peer has sent so far, and reads it into *message. Only a
/// Taken record leaves the buffer; after a bad one the framing of what
/// follows cannot be trusted.
/// *waitsForReply, when given, says whether the sender waits for the reply.
RecordRead TakeRecord(std::string& buffer, BMessage* message, bool* waitsForReply = nullptr);

/// Sends message as one record on a connected socket and waits for the
/// listener's answer. B_OK once it has been posted to the application;
/// B_TIMED_OUT, B_BAD_VALUE (too large) or B_BAD_PORT_ID otherwise.
status_t SendRecord(int fd, const BMessage& message);

/// SendRecord for a sender that waits until the message has been handled,
/// at most replyTimeout microseconds after it was posted (B_TIMED_OUT; the
/// connection must then be closed, which drops the message if it still
/// waits). B_OK with *replyCode the handler's reply (0 for none);
/// B_BAD_PORT_ID when it was not taken or was dropped unhandled. *taken says
/// whether the listener took it, so that a failure after that is one of
/// handling.
status_t SendRecordAndWait(
    int fd, const BMessage& message, bigtime_t replyTimeout, uint32* replyCode, bool* taken);

}
