#pragma once

// Why a launch failed, for the one line a program prints on stderr when
// something the user asked for did not start.
//
// The launch calls (BRoster::Launch, and a BMessenger's hand-off of
// B_REFS_RECEIVED to the file manager) keep their caller at most about 100 ms.
// One that waits on another process longer (the desktop's session bus, a
// file manager that does not read) goes on in the background and returns
// B_OK; if it then fails, or has not ended within a few seconds, it prints
// its own line on stderr: "<program>: <label>: <reason>", with the label its
// calling thread had set. It is never retried, so its late end is never a
// second launch.

#include "SupportDefs.h"

/// Sets the label the launches made by this thread from now on give in a
/// line they print themselves (the key and its binding text, say).
void set_launch_label(const char* label);

/// Why the last launch call made by this thread failed, in words ("no
/// application has the signature ...", the desktop's own message); empty
/// when it worked or goes on in the background.
const char* last_launch_error();

/// Waits until the launches that went on in the background have ended or
/// been reported as failed, at most timeout microseconds (B_TIMED_OUT). B_OK
/// when none of them failed, B_ERROR when one did (it has said why). For a
/// program that launches and then ends, so that it does not end in the
/// middle of a launch.
status_t wait_for_launches(bigtime_t timeout);
