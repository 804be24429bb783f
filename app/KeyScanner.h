#pragma once

// The key scan of every pulse: which binding a keyboard state launches.
// Runs in the application's thread, with the application locked; it reads
// and changes only the held counter it is given.

#include <Keyboard.h>
#include <SupportDefs.h>

#include <optional>

// F1 to F12 are the key codes 0x02 to 0x0D: in the word made of the first two
// bytes of key_states, code c sits at bit 15 - c.
constexpr uint16 kFunctionKeyBits = 0x3FFC;
constexpr uint32 kShiftGroupMask = B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
constexpr uint32 kControlGroupMask = B_CONTROL_KEY | B_LEFT_CONTROL_KEY | B_RIGHT_CONTROL_KEY;
// Everything but Shift, Control and the three locks blocks a launch.
constexpr uint32 kDisallowedModifiers = 0xFFFFCCC2;

/// The bits of F1 to F12 in the keyboard state; 0 when none is down.
uint16 FunctionKeyMask(const key_info& info);

/// The key of a one-key mask (0 for F1 to 11 for F12); 12, the chord slot,
/// for any other value. Only the low 16 bits count.
int32 KeyIndexFromMask(uint32 mask);

/// One pulse of the scan on a keyboard state already read: the slot number
/// to launch, or nothing. heldCounter is the latch: a launch sets it to 1 and
/// no launch happens again until a pulse sees every function key up.
std::optional<int32> ScanKeys(const key_info& info, int32& heldCounter);
