#pragma once

// The platform key codes of the keys an input device reports by its own key
// numbers (linux/input-event-codes.h). Those numbers name a key's place on
// the keyboard, not what the layout makes of it, so F1 to F12 are found
// whatever the layout; the letters and digits are named as on a US keyboard.

#include <SupportDefs.h>

/// The device key numbers the key state follows (0 to kEvdevKeyCount - 1);
/// every key that matters has a number below it.
constexpr int kEvdevKeyCount = 256;

/// The platform key code of an input device's key number; keycode::kOther
/// for keys without one of their own, and for numbers out of range.
uint8 KeyCodeForEvdevKey(int key);
