#pragma once

// Which keyboard backend get_key_info reads, decided once at start from the
// kind of session and what it offers. In an X11 session the X server gives
// every key. In a Wayland session no client may read the global keyboard, so
// the desktop's GlobalShortcuts portal is used where it exists; without it
// the keyboards' input devices, where the user may read one; else the keys
// come as the desktop's own shortcuts run "trundo --press KEY" for each
// bound key (the desktop keyboard sets them where it knows how, on sway and
// GNOME; elsewhere the user puts the lines in the desktop's configuration).
// XWayland, which sees keys only while an X11 window has the focus, is used
// only when forced. Outside a Wayland session the X server is
// used where there is one, else the input devices (the console). Where none
// of them can be read, the choice is the one line that says why.
// TRUNDO_KEYBOARD forces one backend; a forced backend that cannot be read
// falls back to the choice as in any session.
//
// The decision is a plain function of the session's facts and of probes the
// caller supplies, so that it can be tested without a desktop. A further
// backend adds its kind, its forced value and, where it needs one, a probe.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class KeyboardKind { X11, Portal, Evdev, Desktop };

/// What the environment says about the session.
struct SessionFacts {
    std::string sessionType; // XDG_SESSION_TYPE, empty when unset
    std::string waylandDisplay; // WAYLAND_DISPLAY, empty when unset
    std::optional<std::string> forced; // TRUNDO_KEYBOARD, nullopt when unset
};

/// Questions that cost a look at the session; asked only where the answer
/// matters, at most once each.
struct KeyboardProbes {
    /// Whether the session bus has the desktop portal exporting GlobalShortcuts.
    std::function<bool()> portalOffered;
    /// Whether a keyboard's input device can be read; when not, *why gets
    /// the line that tells the user why and what to do.
    std::function<bool(std::string* why)> evdevReadable;
    /// Whether the X display can be read (XInput 2); when not, *why gets the
    /// line that says why. Unset: it can.
    std::function<bool(std::string* why)> xReadable;
    /// The desktop whose own shortcuts Trundo sets ("sway", "GNOME"), for
    /// the desktop keyboard; empty when it sets none, and then *why may say
    /// what kept it from them. Unset: none.
    std::function<std::string(std::string* why)> desktopShortcuts;
};

struct KeyboardChoice {
    KeyboardKind kind;
    /// Lines for stderr, in order, without the program's name; the last one
    /// says which backend runs, unless no keyboard can be read.
    std::vector<std::string> messages;
    /// The line that says why no keyboard can be read; then kind means nothing.
    std::optional<std::string> unreadable;
};

/// The facts of this process's environment.
SessionFacts CurrentSessionFacts();

KeyboardChoice ChooseKeyboard(const SessionFacts& facts, const KeyboardProbes& probes);

/// The value of TRUNDO_KEYBOARD that forces kind ("x11", "portal", "evdev",
/// "desktop").
std::string_view ForcedValueOf(KeyboardKind kind);
