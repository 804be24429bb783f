#pragma once

// Where get_key_info gets the keyboard from. Keyboard.cpp is the one place
// that chooses the backend (KeyboardChoice.h).

#include <Keyboard.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class KeyboardBackend {
public:
    virtual ~KeyboardBackend() = default;

    /// Fills info as get_key_info promises; B_OK or an error.
    virtual status_t Read(key_info* info) = 0;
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
