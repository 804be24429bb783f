#pragma once

// Where the roster's listener hands the presses other processes send
// (kHandedKeyPress): to the keyboard, which stands above this kit, so the
// program's start-up code sets the taker. Until one is set, a press is
// refused. Any thread.

#include <SupportDefs.h>

#include <chrono>

class BMessage;

namespace appkit {

/// Takes one press of keyCode with modifiers, received at receivedAt; false
/// when it was not taken.
using KeyPressTaker = bool (*)(uint8 keyCode, uint32 modifiers, std::chrono::steady_clock::time_point receivedAt);

void SetKeyPressTaker(KeyPressTaker taker);

/// Hands a kHandedKeyPress message to the taker; false when none is set or
/// the message names no key.
bool TakeKeyPress(const BMessage& message, std::chrono::steady_clock::time_point receivedAt);

}
