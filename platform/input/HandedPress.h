#pragma once

// One press of a hotkey handed in from outside the keyboard: a desktop's own
// shortcut system runs "trundo --press KEY", and the running copy's roster
// listener hands the press to the keyboard (KeyboardBackend::TakePress).

#include <SupportDefs.h>

#include <chrono>

struct HandedPress {
    uint8 keyCode; // a function key's platform code, keycode::kF1 to kF1 + 11
    uint32 modifiers; // B_SHIFT_KEY and B_CONTROL_KEY, as the key was named
    std::chrono::steady_clock::time_point receivedAt;
};
