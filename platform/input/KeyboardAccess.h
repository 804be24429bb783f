#pragma once

// Whether this session's keyboard can be read at all, asked once at start:
// a hotkey program that cannot read the keyboard must say so and end, not
// run on unseen. The X display will do (in an X11 session, or through
// XWayland); without one, a Wayland session's GlobalShortcuts portal will.
// Each backend that reads the keys another way adds its own condition here.
// Any thread; opens and closes its own connections.

#include <optional>
#include <string>

namespace input {

/// Why the keyboard cannot be read, in words for one line on stderr
/// ("cannot open display \":5\""); nullopt when it can.
std::optional<std::string> KeyboardUnreadable();

}
