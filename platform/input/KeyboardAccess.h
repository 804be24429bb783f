#pragma once

// Whether this session's keyboard can be read at all, asked once at start:
// a hotkey program that cannot read the keyboard must say so and end, not
// run on unseen. The answer is the choice of the backend itself (Keyboard.cpp
// makes it once, with every probe), so the start and get_key_info never
// disagree. Any thread; the first call chooses.

#include <optional>
#include <string>

namespace input {

/// Why no keyboard can be read, in words for one line on stderr
/// ("cannot open display \":5\""); nullopt when one can.
std::optional<std::string> KeyboardUnreadable();

}
