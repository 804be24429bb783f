#pragma once

// What a sender in another process waits for when it asked to learn how
// its message was handled: shared by the roster's listener, which answers
// the sender, and the message in the application's queue, whose handler
// replies through BMessage::SendReply. Any thread.

#include <SupportDefs.h>

#include <atomic>

struct MessageReply {
    /// Set by the handler; 0 while it has not replied.
    std::atomic<uint32> code { 0 };
    /// Set by the looper once the handler has run.
    std::atomic<bool> handled { false };
    /// Set by the listener when every sender that waited has gone: the
    /// message is then dropped unhandled, so that what was asked does not
    /// happen later as a surprise.
    std::atomic<bool> abandoned { false };
};
