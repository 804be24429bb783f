#pragma once

// The one way key events reach the key state: a backend's reader pushes
// what it read, from any thread, and the application's thread takes it all
// into its KeyState at each report, so that the key state has one owner and
// no lock. A key's code travels with its press: the reader names each key by
// the mapping it had when the event was read, so a change of the mapping
// applies at its place among the events.
//
// The queue is bounded. Only a stalled application thread lets it fill; the
// events lost then would leave keys down that are up, so the state is
// dropped: every key reads as up (until pressed again) and one line on
// stderr says so.
//
// Push takes a mutex held only to copy one event; Apply with nothing queued
// takes no lock and makes no system call. Nothing here allocates.

#include "KeyState.h"

#include <SupportDefs.h>

#include <array>
#include <atomic>
#include <mutex>

struct KeyEvent {
    enum class Kind : uint8 {
        Press, // key went down with code
        Release, // key went up
        Held, // key was down already when reading began, with code
        Locks, // the lock bits now on are locks
    };
    Kind kind;
    uint8 key = 0;
    uint8 code = 0;
    uint32 locks = 0;
    KeyState::Clock::time_point receivedAt {};
};

class KeyEventQueue {
public:
    static constexpr int kCapacity = 512;

    /// Any thread. False when the queue was full: the event is lost, and the
    /// next Apply drops the whole state.
    bool Push(const KeyEvent& event);

    /// The application's thread: moves what was queued into state, in order.
    /// After an overflow, every key goes up instead, with one line on stderr.
    void Apply(KeyState& state);

private:
    std::mutex m_mutex;
    std::atomic<bool> m_pending { false };
    std::array<KeyEvent, kCapacity> m_events {};
    int m_length = 0; // guarded by m_mutex
    bool m_overflowed = false; // guarded by m_mutex
    // The application's copy, so that nothing is applied under the mutex.
    std::array<KeyEvent, kCapacity> m_taken {};
};
