#pragma once

// Descriptors 0, 1 and 2 kept open. A program started with one of them
// closed would give that number to the first file or socket it opens (the
// start lock, the roster's socket, the X connection): whatever a library
// then prints to that stream would go into it, and every program it
// launches would inherit it as its own output. Call before anything is
// opened, from the main thread.

namespace base {

/// Holds each closed standard descriptor on /dev/null.
void HoldStandardDescriptors();

}
