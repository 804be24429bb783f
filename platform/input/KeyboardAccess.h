#pragma once

// Whether this session's keyboard can be read at all, asked once at start:
// a hotkey program that cannot read the keyboard must say so and end, not
// run on unseen. Today the keyboard is read through the X display; each
// backend that reads it another way adds its own condition here. Any
// thread; opens and closes its own connection.

#include <optional>
#include <string>

namespace input {

/// Why the keyboard cannot be read, in words for one line on stderr
/// ("cannot open display \":5\""); nullopt when it can.
std::optional<std::string> KeyboardUnreadable();

}
