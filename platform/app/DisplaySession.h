#pragma once

// The graphical session a process serves, as the roster tells copies apart:
// one copy of an application runs per user and session. The session is the
// Wayland display when $WAYLAND_DISPLAY is set, else the X display of
// $DISPLAY, normalised the way Xlib reads it (":0", ":0.0", "unix:0" and
// "unix/:0" are one display; "host:0" is another). A Wayland display named
// by its absolute path in $XDG_RUNTIME_DIR is the one named there by its
// file name, as libwayland finds it. Any thread.

#include <string>

namespace roster {

/// A key for this process's session, made only of characters that are safe
/// in a file name: "wayland-NAME", "x11-HOST:N", or "none" when neither
/// variable is set. Read from the environment at each call.
std::string DisplaySession();

/// The same for the given values (nullptr: unset); DisplaySession() is
/// DisplaySessionOf(getenv("WAYLAND_DISPLAY"), getenv("DISPLAY"),
/// getenv("XDG_RUNTIME_DIR")).
std::string DisplaySessionOf(
    const char* waylandDisplay, const char* xDisplay, const char* runtimeDir = nullptr);

}
