/*
 * Passes key presses to one process-wide taker, a plain function pointer that any thread may set
 * or call.
 */
#include "KeyPressTaker.h"

#include <Message.h>

#include <atomic>

namespace appkit {

namespace {

    std::atomic<KeyPressTaker> g_taker { nullptr };

}

void SetKeyPressTaker(KeyPressTaker taker)
{
    g_taker = taker;
}

bool TakeKeyPress(const BMessage& message, std::chrono::steady_clock::time_point receivedAt)
{
    // Read once, so the pointer checked for null is the one called.
    KeyPressTaker taker = g_taker;
    int32 key = 0;
    int32 modifiers = 0;
    if (!taker || message.FindInt32("key", &key) != B_OK || message.FindInt32("modifiers", &modifiers) != B_OK
        || key < 0 || key > 0x7F)
        return false;
    return taker(uint8(key), uint32(modifiers), receivedAt);
}

}
