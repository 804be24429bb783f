#pragma once

// The calls of the GlobalShortcuts portal backend that stand on GDBus. They
// live in a module of their own (PortalLink.cpp, built as
// libinput-portal.so) that is loaded only when the session may have the
// portal, so an X11 session never maps GIO, GObject and GLib. Internal to
// platform/input. The module holds the D-Bus side only; the key state stays
// with PortalKeyboard in the program.

#include <cstdint>

namespace portal {

/// One Activated or Deactivated of one of our shortcuts.
struct ShortcutSignal {
    int shortcut; // its index in the shortcut table (PortalShortcuts.h)
    bool activated;
    /// The token the desktop gave for the program a press starts, or null;
    /// valid during the call only.
    const char* activationToken;
};

/// Where the link reports, on its own thread. Every call is quick and never
/// calls back into the link.
struct Listener {
    void* context;
    void (*shortcut)(void* context, const ShortcutSignal* signal);
    /// Every shortcut is up: the portal went away or closed the session.
    void (*allReleased)(void* context);
};

struct Link;

struct PortalCalls {
    /// Whether the session bus has the desktop portal exporting
    /// GlobalShortcuts; waits at most timeoutMilliseconds for the answer.
    bool (*isOffered)(int timeoutMilliseconds);
    /// Starts a thread that binds the shortcuts, binds them again whenever the
    /// portal comes back, and reports to listener (which must outlive the
    /// link). Never fails: problems go to stderr and the link waits for the
    /// portal. Null only when the thread cannot be made.
    Link* (*start)(const Listener* listener);
    /// Ends the thread and frees the link; no report comes after it returns.
    void (*stop)(Link* link);
};

}

/// The module's entry point, looked up by this name.
extern "C" const portal::PortalCalls input_portal_calls;
