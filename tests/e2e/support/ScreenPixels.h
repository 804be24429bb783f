#pragma once

// What the screen of the test's Xvfb (DISPLAY) shows in an area, read back
// through a connection of its own: for waiting until a program other than
// trundo has drawn something where the test wants to act on it.

#include "WindowProperties.h"

namespace testsupport {

/// How many different colours the screen shows in area (0 when it cannot be
/// read): a freshly mapped, still empty view shows one.
int ColoursIn(const ScreenRect& area);

}
