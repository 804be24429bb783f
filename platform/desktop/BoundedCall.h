#pragma once

// Runs a desktop call that may wait on another process (GIO's D-Bus calls, a
// file manager that does not read its socket) on a thread of its own, so
// that its caller, the application's thread whose pulse reads the hotkeys,
// waits for it at most kHoldLimit. A call still running then goes on in the
// background: if it fails, or has not ended by kDeadline, it prints one line
// on stderr with the caller's launch label, and counts as failed. A call
// that waits on another process should withdraw itself before kDeadline;
// one that cannot is reported at kDeadline as one that may still start, and
// if it then does, one more line says so. Nothing retries it, so its late
// end is never a second launch. At most kMostWaiting
// calls go on in the background at once (one stuck for good keeps its place
// until it ends); a further call fails at once. Any thread. Internal to
// platform/.

#include "SupportDefs.h"

#include <chrono>
#include <functional>
#include <string>

namespace desktop {

constexpr std::chrono::milliseconds kHoldLimit { 100 };
constexpr std::chrono::seconds kDeadline { 5 };
constexpr int kMostWaiting = 4;

/// What a call gives back: its status, and why when it is not B_OK.
struct CallResult {
    status_t status = B_OK;
    std::string reason;
};

/// Runs work as above. When it ends within kHoldLimit, its status (its
/// reason becomes the caller's launch error); when it goes on, B_OK;
/// B_BUSY, with a reason, when kMostWaiting calls go on already. work must
/// own everything it uses: it may outlive its caller.
status_t RunBounded(std::function<CallResult()> work);

/// Waits until every call that went on in the background has said how it
/// ended (at most until deadline: B_TIMED_OUT). B_ERROR when one of them
/// failed or outlived kDeadline, else B_OK. For a process that launches and
/// then ends, so that it does not end in the middle of a launch.
status_t WaitForBackgroundCalls(std::chrono::steady_clock::time_point deadline);

/// How many calls go on in the background now, for tests.
int CallsWaiting();

}
