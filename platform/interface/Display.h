#pragma once

// The kit's one display thread. It opens the display connection and runs the
// toolkit's loop; it starts when the first window, alert or font measurement
// needs it, so a program that never opens a window never touches the display.
//
// Other threads change widgets only while holding UiLock (the toolkit's
// recursive lock) and run what must happen on the display thread (showing,
// hiding and destroying top-level windows) through RunOnDisplay. The display
// thread never waits for a looper's lock; it turns input into messages.
//
// Lock order: a window's lock, then the application's lock, then UiLock. No
// one calls RunOnDisplay while holding UiLock.
//
// A lost display connection never ends the process: the kit's own Xlib
// handlers take over from the toolkit's (which exit), B_QUIT_REQUESTED is
// posted to be_app and the display thread stops.

#include <functional>

namespace display {

/// Starts the display thread and opens the display unless that happened
/// already; true when a display is open and the thread runs.
bool Start();
/// Whether the display is open and has not been lost.
bool IsAvailable();
/// Whether the calling thread is the display thread.
bool IsDisplayThread();

/// Runs work on the display thread with UiLock held and waits until it has
/// run. When the display is not available, work is not run and false is
/// returned. From the display thread it runs at once.
bool RunOnDisplay(const std::function<void()>& work);
/// Wakes the display thread so that it redraws what was changed.
void Wake();

}

/// Holds the toolkit's lock while it lives, once the display thread has
/// started (before that there is no other thread that draws, and nothing to
/// lock). Recursive. Releasing the outermost one wakes the display thread when
/// a widget waits to be redrawn.
class UiLock {
public:
    UiLock();
    ~UiLock();
    UiLock(const UiLock&) = delete;
    UiLock& operator=(const UiLock&) = delete;

private:
    bool m_locked;
};
