#pragma once

// A messenger delivers messages to a looper: one in this process, or the
// running application with a given signature in another process of the same
// user (over the roster's per-user sockets, see Roster.h).

#include "Message.h"
#include "SupportDefs.h"

#include <memory>
#include <optional>
#include <string>

class BHandler;
class BLooper;

class BMessenger {
public:
    BMessenger();
    /// Targets a looper (or a handler in its looper) of this process.
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
    /// Targets the running application with signature; team -1 means any
    /// running copy. With none running, IsValid() is false (result
    /// B_NAME_NOT_FOUND; B_BAD_VALUE for an invalid signature), except for
    /// the file manager's signature "application/x-vnd.Be-TRAK": with no such
    /// application registered, B_REFS_RECEIVED sent to it opens each entry
    /// as a double-click in the desktop would (any other message is
    /// B_BAD_VALUE). This process's own be_app is reached without a socket.
    explicit BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);

    bool IsValid() const;
    bool IsTargetLocal() const;
    team_id Team() const;

    /// Sends a message holding only command; replyTo is accepted and unused
    /// (no reply is ever awaited). Another process gets at most
    /// kCommandTimeout to take it (B_TIMED_OUT), so that a stopped or hung
    /// target never holds the sender for good.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    static constexpr bigtime_t kCommandTimeout = 5000000;
    /// Sends a copy of message. B_OK once it is queued in the target's
    /// looper (for another process: once that process has queued it).
    /// timeout bounds the wait for delivery to another process (B_TIMED_OUT);
    /// B_INFINITE_TIMEOUT waits as long as the peer keeps the connection
    /// open. B_BAD_PORT_ID when the target is gone or no longer takes
    /// messages, or when another copy has taken its signature's place.
    /// In a process that has no application object (a further copy handing
    /// over at its start), a message another process did not take is said
    /// on stderr, with the target's process id, and the start has failed:
    /// the process then ends with status 1 instead of 0.
    status_t SendMessage(
        BMessage* message, BHandler* replyTo = nullptr, bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    /// Sends a copy of message to another process and waits until its
    /// handler has run there: B_OK with reply->what the code the handler
    /// gave with BMessage::SendReply (B_NO_REPLY when it gave none).
    /// deliveryTimeout bounds the hand-off, replyTimeout the wait after it
    /// (B_TIMED_OUT; the message is then dropped unhandled if it still
    /// waits, so it never acts later as a surprise). B_BAD_PORT_ID when the
    /// target is gone or dropped the message unhandled; B_BAD_VALUE for a
    /// target in this process. A further copy with no application of its own
    /// says on stderr why a message was not handled, and its start fails.
    status_t SendMessage(
        BMessage* message, BMessage* reply, bigtime_t deliveryTimeout, bigtime_t replyTimeout) const;

private:
    enum class Target { None, Local, Remote, Desktop };

    Target m_target = Target::None;
    const BLooper* m_looper = nullptr;
    const BHandler* m_handler = nullptr;
    std::weak_ptr<BHandler*> m_looperToken;
    std::weak_ptr<BHandler*> m_handlerToken;
    std::string m_signature;
    std::string m_socketPath;
    team_id m_team = -1;
    // A copy registered under the signature that did not answer in time,
    // with its process id when that is known (else -1).
    std::optional<team_id> m_unanswering;
};
