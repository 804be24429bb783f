#pragma once

// The application's windows, the configuration window and the About box,
// live in a module of their own (Windows.cpp, built as libtrundo-windows.so)
// with the interface kit and the toolkit under them. It is loaded the first
// time a window opens, so a Trundo that is never configured never maps the
// toolkit. The calls run in the application's thread with the application
// locked, as the hooks that make them do.

#include <Rect.h>

struct WindowModule {
    /// Opens the configuration window at frame over the binding slots.
    void (*openConfigWindow)(char** slots, BRect frame);
    /// Shows the About box; returns once it is dismissed.
    void (*showAbout)();
    /// Shows a warning with one "OK" button (Escape presses it too) and
    /// returns at once: the alert waits for its press on a thread of its own,
    /// so the hotkeys and "conf" go on meanwhile.
    void (*showWarning)(const char* text);
    /// How many of those warnings are open now (each is a window of the
    /// application until it is dismissed).
    int (*openWarnings)();
};

/// The module's calls, loading it on first use; nullptr when it cannot be
/// loaded (stderr says why), and then no window opens but the hotkeys work.
const WindowModule* LoadWindowModule();

/// The module's entry point, looked up by this name.
extern "C" const WindowModule trundo_windows;
