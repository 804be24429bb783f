#include <Messenger.h>

#include <AppDefs.h>
#include <Application.h>
#include <Handler.h>
#include <LaunchReport.h>
#include <Looper.h>

#include "HandlerLifetime.h"
#include "RosterFolder.h"
#include "RosterLink.h"
#include "StartLock.h"
#include "StartOutcome.h"
#include "base/Signature.h"
#include "desktop/BoundedCall.h"
#include "desktop/Desktop.h"
#include "desktop/LaunchError.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kFileManagerSignature = "application/x-vnd.be-trak";
// How long the constructor waits for a registered application to answer.
constexpr bigtime_t kProbeTimeout = 2000000;
// The file manager is reached from the launcher, in the application's
// thread: its probe holds that thread no longer than a bounded call does,
// and a hand-off to it goes on in the background (desktop/BoundedCall.h).
constexpr bigtime_t kFileManagerProbeTimeout
    = std::chrono::duration_cast<std::chrono::microseconds>(desktop::kHoldLimit).count();
constexpr bigtime_t kFileManagerSendTimeout
    = std::chrono::duration_cast<std::chrono::microseconds>(desktop::kDeadline).count() - 500000;

// "conf" for a code of four printable characters, else its number.
std::string Describe(uint32 what)
{
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((what >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return std::to_string(what);
        code += c;
    }
    return "\"" + code + "\"";
}

// A further copy's hand-off that did not arrive: the user asked for
// something that will not happen, so it is said, and the start fails.
void ReportHandOffFailure(const std::string& signature, team_id team, const BMessage& message,
    status_t status, bigtime_t timeout, bool handling = false)
{
    std::string who = team >= 0 ? "the running copy (process " + std::to_string(team) + ")"
                                : "the running copy of " + signature;
    std::string what;
    if (status == B_TIMED_OUT && handling)
        what = "took " + Describe(message.what) + " but did not handle it within "
            + std::to_string(timeout / 1000000)
            + " seconds; it may be held by a dialog (its About box, say) or hung, and it will not act on it "
              "later";
    else if (status == B_TIMED_OUT)
        what = "did not take " + Describe(message.what) + " within " + std::to_string(timeout / 1000000)
            + " seconds; it may be stopped or hung";
    else if (handling)
        what = "dropped " + Describe(message.what) + " without handling it; it may have ended";
    else
        what = "did not take " + Describe(message.what) + "; it may have ended";
    std::fprintf(stderr, "%s: %s %s\n", appkit::ProgramName(), who.c_str(), what.c_str());
    appkit::MarkStartFailed();
}

void SetResult(status_t* result, status_t value)
{
    if (result)
        *result = value;
}

// team -1: whichever application answers at socketPath.
desktop::CallResult SendToPeer(
    const std::string& socketPath, team_id team, const BMessage& message, bigtime_t timeout)
{
    roster::Peer peer = roster::Connect(socketPath, timeout);
    if (peer.state == roster::PeerState::Busy)
        return { B_TIMED_OUT, "the application did not answer in time" };
    if (peer.state != roster::PeerState::Running)
        return { B_BAD_PORT_ID, "the application no longer runs" };
    // A new copy under the same signature is not the application this
    // messenger was made for.
    status_t status = team < 0 || peer.pid == team ? roster::SendRecord(peer.fd, message) : B_BAD_PORT_ID;
    close(peer.fd);
    if (status != B_OK)
        return { status, "the application did not take the message" };
    return { B_OK, "" };
}

// Like SendToPeer, then waits for the handler's reply; *handling says
// whether the message was taken, so that a failure after it is told as one
// of handling.
desktop::CallResult SendToPeerAndWait(const std::string& socketPath, team_id team, const BMessage& message,
    bigtime_t deliveryTimeout, bigtime_t replyTimeout, uint32* replyCode, bool* handling)
{
    *handling = false;
    roster::Peer peer = roster::Connect(socketPath, deliveryTimeout);
    if (peer.state == roster::PeerState::Busy)
        return { B_TIMED_OUT, "the application did not answer in time" };
    if (peer.state != roster::PeerState::Running)
        return { B_BAD_PORT_ID, "the application no longer runs" };
    status_t status = B_BAD_PORT_ID;
    if (team < 0 || peer.pid == team) {
        status = roster::SendRecordAndWait(peer.fd, message, replyTimeout, replyCode, handling);
    }
    // Closing drops a message whose handling was not waited out.
    close(peer.fd);
    if (status != B_OK)
        return { status, "the application did not handle the message" };
    return { B_OK, "" };
}

}

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    if (handler) {
        const BLooper* owner = handler->Looper();
        if (!owner || (looper && looper != owner)) {
            SetResult(result, B_BAD_HANDLER);
            return;
        }
        looper = owner;
    }
    if (!looper) {
        SetResult(result, B_BAD_VALUE);
        return;
    }
    m_target = Target::Local;
    m_looper = looper;
    m_handler = handler;
    m_looperToken = looper->WeakReference();
    if (handler)
        m_handlerToken = handler->WeakReference();
    m_team = getpid();
    SetResult(result, B_OK);
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
    if (!is_valid_mime_type(signature)) {
        SetResult(result, B_BAD_VALUE);
        return;
    }
    m_signature = base::CanonicalSignature(signature);

    // This process's own application is reached without a socket.
    if (be_app && base::CanonicalSignature(be_app->Signature()) == m_signature
        && (team < 0 || team == getpid())) {
        m_target = Target::Local;
        m_looper = be_app;
        m_looperToken = be_app->WeakReference();
        m_team = getpid();
        SetResult(result, B_OK);
        return;
    }

    bool anyFileManager = m_signature == kFileManagerSignature && team < 0;
    if (std::optional<std::string> folder = base::UserFolder()) {
        roster::SignatureFiles files = roster::FilesFor(*folder, m_signature);
        roster::Peer peer
            = roster::Connect(files.socket, anyFileManager ? kFileManagerProbeTimeout : kProbeTimeout);
        if (peer.fd >= 0)
            close(peer.fd);
        if (peer.state == roster::PeerState::Running && (team < 0 || team == peer.pid)) {
            m_target = Target::Remote;
            m_socketPath = files.socket;
            m_team = peer.pid;
            SetResult(result, B_OK);
            return;
        }
        if (anyFileManager && peer.state == roster::PeerState::Busy) {
            // It runs but has not said who it is yet; the send waits for it.
            m_target = Target::Remote;
            m_socketPath = files.socket;
            m_team = -1;
            SetResult(result, B_OK);
            return;
        }
        if (peer.state == roster::PeerState::Busy)
            m_unanswering = roster::RegisteredProcess(files.lock).value_or(-1);
    }
    if (anyFileManager) {
        m_target = Target::Desktop;
        SetResult(result, B_OK);
        return;
    }
    SetResult(result, B_NAME_NOT_FOUND);
}

bool BMessenger::IsValid() const
{
    if (m_target == Target::Local)
        return !m_looperToken.expired() && (!m_handler || !m_handlerToken.expired());
    return m_target != Target::None;
}

bool BMessenger::IsTargetLocal() const
{
    return m_target == Target::Local;
}

team_id BMessenger::Team() const
{
    return m_team;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo, kCommandTimeout);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t timeout) const
{
    if (!message)
        return B_BAD_VALUE;
    switch (m_target) {
    case Target::None:
        // The copy that was found did not answer when this messenger was
        // made, or had ended by then.
        if (!be_app && !m_signature.empty())
            ReportHandOffFailure(m_signature, m_unanswering.value_or(-1), *message,
                m_unanswering ? B_TIMED_OUT : B_BAD_PORT_ID, kProbeTimeout);
        return B_BAD_PORT_ID;

    case Target::Local: {
        // Held so that the looper cannot be destroyed between the check of
        // its token and the post.
        std::lock_guard guard(appkit::HandlerLifetimeMutex());
        std::shared_ptr<BHandler*> looper = m_looperToken.lock();
        if (!looper)
            return B_BAD_PORT_ID;
        BHandler* handler = nullptr;
        if (m_handler) {
            std::shared_ptr<BHandler*> alive = m_handlerToken.lock();
            if (!alive)
                return B_BAD_HANDLER;
            handler = *alive;
        }
        return static_cast<BLooper*>(*looper)->PostMessage(message, handler);
    }

    case Target::Remote: {
        if (m_signature != kFileManagerSignature) {
            status_t status = SendToPeer(m_socketPath, m_team, *message, timeout).status;
            if (status != B_OK && !be_app)
                ReportHandOffFailure(m_signature, m_team, *message, status, timeout);
            return status;
        }
        bigtime_t limit = timeout == B_INFINITE_TIMEOUT || timeout > kFileManagerSendTimeout
            ? kFileManagerSendTimeout
            : timeout;
        return desktop::RunBounded([socketPath = m_socketPath, team = m_team, copy = *message, limit] {
            desktop::CallResult result = SendToPeer(socketPath, team, copy, limit);
            if (result.status != B_OK)
                result.reason = "the file manager: " + result.reason;
            return result;
        });
    }

    case Target::Desktop: {
        // No file manager runs: open each entry as a double-click would.
        if (message->what != B_REFS_RECEIVED)
            return B_BAD_VALUE;
        status_t status = B_OK;
        entry_ref ref;
        int32 opened = 0;
        std::string reason;
        for (int32 index = 0; message->FindRef("refs", index, &ref) == B_OK; ++index) {
            status_t one = desktop::OpenWithDefaultHandler(ref.path);
            if (one == B_OK) {
                ++opened;
            } else if (status == B_OK) {
                status = one;
                reason = last_launch_error();
            }
        }
        if (opened == 0 && status == B_OK) {
            desktop::SetLaunchError("the message names no file to open");
            return B_BAD_VALUE;
        }
        if (status != B_OK)
            desktop::SetLaunchError(reason);
        return status;
    }
    }
    return B_BAD_PORT_ID;
}

status_t BMessenger::SendMessage(
    BMessage* message, BMessage* reply, bigtime_t deliveryTimeout, bigtime_t replyTimeout) const
{
    if (!message || !reply)
        return B_BAD_VALUE;
    if (m_target == Target::None) {
        if (!be_app && !m_signature.empty())
            ReportHandOffFailure(m_signature, m_unanswering.value_or(-1), *message,
                m_unanswering ? B_TIMED_OUT : B_BAD_PORT_ID, kProbeTimeout);
        return B_BAD_PORT_ID;
    }
    if (m_target != Target::Remote || m_signature == kFileManagerSignature)
        return B_BAD_VALUE;
    uint32 code = 0;
    bool handling = false;
    status_t status
        = SendToPeerAndWait(m_socketPath, m_team, *message, deliveryTimeout, replyTimeout, &code, &handling)
              .status;
    if (status != B_OK) {
        if (!be_app)
            ReportHandOffFailure(
                m_signature, m_team, *message, status, handling ? replyTimeout : deliveryTimeout, handling);
        return status;
    }
    *reply = BMessage(code != 0 ? code : B_NO_REPLY);
    return B_OK;
}
