#pragma once

// Where get_key_info gets the keyboard from. Keyboard.cpp is the one place
// that chooses the backend (KeyboardChoice.h). Besides what it reads itself,
// every backend takes the presses handed in from outside (a desktop's
// shortcut running "trundo --press KEY").

#include "HandedPress.h"

#include <Keyboard.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class KeyboardBackend {
public:
    virtual ~KeyboardBackend() = default;

    /// Fills info as get_key_info promises; B_OK or an error.
    virtual status_t Read(key_info* info) = 0;
    /// Counts press as a tap of its key, with its modifiers, received at
    /// press.receivedAt, as the keys read from the keyboard count (a backend
    /// keeps them in HandedPresses). Any thread; it never launches anything
    /// itself. False when the press could not be taken.
    virtual bool TakePress(const HandedPress& press) = 0;
    /// Requests sent to a display server so far, for benchmarks; 0 for a
    /// backend without one.
    virtual uint64 RequestsSent() const { return 0; }
    /// The keys that have a binding, as set_bound_keys gives them; only a
    /// backend whose desktop runs the keys itself does anything with them.
    virtual void SetBoundKeys(const std::vector<std::string>&) { }
};

/// The backend get_key_info reads, chosen at the first call of this or of
/// input::KeyboardUnreadable.
KeyboardBackend& ActiveKeyboard();
