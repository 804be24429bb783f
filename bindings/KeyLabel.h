#pragma once

// The key list's label of a slot: the group's prefix followed directly by
// the key's name, "F1".."F12", "Shift+F1".."Shift+F12", "Ctrl+F1".."Ctrl+F12".
//
// The label comes in a new buffer that its caller releases. KeyLabel is
// defined here, inline, so that the buffer is allocated in the module that
// calls it, the one that releases it: the windows module never frees memory
// that the program allocated.

#include "KeyNames.h"

#include <SupportDefs.h>

#include <cstring>

/// The label of (group, key); a group other than 1 (Shift) or 2 (Ctrl) has no
/// prefix, a key outside 0 to 11 no name. A new 10-byte buffer (new char[10])
/// that the caller releases with delete[].
inline char* KeyLabel(int32 group, int32 key)
{
    constexpr size_t kLabelSize = 10; // "Shift+F12" and its NUL
    const char* prefix = group == 1 ? "Shift+" : group == 2 ? "Ctrl+" : "";
    const char* name = key >= 0 && key < kEditableKeys ? kKeyNames[key] : "";
    char* label = new char[kLabelSize];
    // Prefix and name together are at most 9 characters.
    std::strcpy(label, prefix);
    std::strcat(label, name);
    return label;
}
