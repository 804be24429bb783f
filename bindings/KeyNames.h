#pragma once

// The names of the twelve function keys, in KeyIndex order: the key labels
// and the window's key pop-up both show them.

#include "BindingTable.h"

inline constexpr const char* kKeyNames[kEditableKeys]
    = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12" };
