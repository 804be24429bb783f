#pragma once

// Following the user's login session through logind (org.freedesktop.login1
// on the system bus) stands on GDBus, so it lives in a module of its own
// (LoginSessionWatch.cpp, built as libinput-logind.so), loaded only when the
// keys are read from the input devices: an X11 session never maps GLib for
// it. Internal to platform/input.

#include "SessionStatus.h"

namespace input {

class LoginSessionWatch;

struct LogindCalls {
    /// Starts following the session this process belongs to, in a thread of
    /// its own, and keeps status up to date: InFront while the session is
    /// active and not locked, Away otherwise; CannotAsk (with one line on
    /// stderr saying why) where the machine has no logind, and CannotFollow
    /// (with its line) when the session cannot be followed for any other
    /// reason, such as a logind that does not answer.
    /// The session's state changes arrive as logind's signals; nothing is
    /// polled. status must outlive the watch.
    LoginSessionWatch* (*start)(SessionStatus* status);
    /// Stops following and ends the thread (tests; the program follows its
    /// session until it ends).
    void (*stop)(LoginSessionWatch* watch);
};

/// The module's calls, loading it on first use; nullptr when it cannot be
/// loaded (stderr says why).
const LogindCalls* Logind();

/// Starts following the session into status, and sets *calls to the calls
/// that stop it; where the module cannot be loaded, sets CannotFollow, says
/// so on stderr and returns nullptr.
LoginSessionWatch* FollowLoginSession(SessionStatus& status, const LogindCalls** calls);

}

/// The module's entry point, looked up by this name.
extern "C" const input::LogindCalls input_logind_calls;
