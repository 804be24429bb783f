#pragma once

// The client side of the roster's sockets: reaching the application
// registered under a signature and handing it one message. Any thread.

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

/// Sends message as one record on a connected socket and waits for the
/// listener's answer. B_OK once it has been posted to the application;
/// B_TIMED_OUT, B_BAD_VALUE (too large) or B_BAD_PORT_ID otherwise.
status_t SendRecord(int fd, const BMessage& message);

/// The path of the executable recorded for a signature, if the record is
/// sound (a regular file of ours holding an absolute path).
std::optional<std::string> ReadExecutableRecord(const std::string& recordPath);

}
