#pragma once

// What the screen of the test's Xvfb (DISPLAY) shows in an area, read back
// through a connection of its own: for waiting until a program other than
// trundo has drawn something where the test wants to act on it.

#include "WindowPoints.h"
#include "WindowProperties.h"

#include <chrono>

namespace testsupport {

/// How many different colours the screen shows in area (0 when it cannot be
/// read): a freshly mapped, still empty view shows one.
int ColoursIn(const ScreenRect& area);

/// Waits until the configuration window at its place has drawn its
/// controls (the row of buttons shows its labels), so that a click now
/// lands on a control that is there; false when it never did.
bool WaitUntilWindowDrawn(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}
