#pragma once

// The platform's key codes (0 to 127, one bit each in key_info::key_states)
// and the modifier bits that the modifier keys give. The scan relies on F1 to
// F12 being 0x02 to 0x0D and on no other key having one of those codes; the
// rest of the scheme is ours and only has to stay fixed.

#include <SupportDefs.h>

namespace keycode {

constexpr uint8 kOther = 0x00; // a key without a code of its own
constexpr uint8 kEscape = 0x01;
constexpr uint8 kF1 = 0x02; // F1 to F12 are kF1 to kF1 + 11
constexpr uint8 kPrint = 0x0E;
constexpr uint8 kScrollLock = 0x0F;
constexpr uint8 kPause = 0x10;
constexpr uint8 kCapsLock = 0x1F;
constexpr uint8 kDigit0 = 0x20; // 0 to 9
constexpr uint8 kLetterA = 0x40; // A to Z
constexpr uint8 kLeftShift = 0x60;
constexpr uint8 kRightShift = 0x61;
constexpr uint8 kLeftControl = 0x62;
constexpr uint8 kRightControl = 0x63;
constexpr uint8 kLeftAlt = 0x64;
constexpr uint8 kRightAlt = 0x65;
constexpr uint8 kLeftSuper = 0x66;
constexpr uint8 kRightSuper = 0x67;
constexpr uint8 kMenu = 0x68;
constexpr uint8 kNumLock = 0x69;
constexpr uint8 kKeypad0 = 0x70; // keypad 0 to 9, then . + - * / Enter

}

/// The platform key code of an X keysym; keycode::kOther for keys that have
/// none of their own.
uint8 KeyCodeForKeysym(unsigned long keysym);

/// The modifier bits a key gives while it is down (B_SHIFT_KEY |
/// B_LEFT_SHIFT_KEY for the left Shift, ...); 0 for every other key.
uint32 ModifierBitsForKeyCode(uint8 code);

/// Whether the key switches a lock (Caps, Num, Scroll Lock). Their state
/// comes from the server, not from the key being down.
bool IsLockKeyCode(uint8 code);
