#pragma once

// Turns the presses of keys handed in one at a time into the key downs and
// ups of the holds they stand for. A desktop that runs a command for each
// press of a shortcut may run it again at each auto-repeat of a held key:
// then a stream of presses at the desktop's repeat pace is one hold, while
// presses a person makes one after the other are taps of their own.
//
// With no pace set, every press is a tap: down and up at once. With a pace,
// a press holds its key down until the stream of its repeats ends. The first
// repeat comes about one delay after the press, which a person's second tap
// may too: such a press is held back until one interval (and some slack)
// shows whether the stream goes on; if it does not, it was a new tap, and
// its key goes up and down again when that is known. A press of another key
// ends the hold of the one before.
//
// Pure: time comes in with every call, on one steady clock, and nothing is
// read from outside; each change carries the moment it stands for, so a key
// state that is fed late (its thread was blocked) can tell stale taps. Not
// thread-safe; nothing here allocates.

#include "RepeatPace.h"

#include <SupportDefs.h>

#include <array>
#include <chrono>
#include <optional>

class PressStream {
public:
    using Clock = std::chrono::steady_clock;

    /// A key as it was handed in: its platform code and modifier bits.
    struct Key {
        uint8 code = 0;
        uint32 modifiers = 0;
        bool operator==(const Key&) const = default;
    };

    struct Change {
        enum class Kind : uint8 { Down, Up };
        Kind kind;
        Key key;
        Clock::time_point at;
    };

    /// The changes one call makes: a few at most.
    struct Changes {
        std::array<Change, 6> items {};
        int count = 0;
        void Add(const Change& change) { items[count++] = change; }
    };

    /// Repeats within this much more than one interval of the press before
    /// still belong to the stream: the desktop starts a process for each, so
    /// on a busy machine they arrive less evenly than the desktop sends them.
    /// Short enough that two taps 200 ms apart, as fast as a person taps,
    /// stay two at the usual intervals (up to 50 ms).
    static constexpr std::chrono::milliseconds kSlack { 140 };

    /// nullopt (the default): every press is a tap. Set before the first
    /// press: a hold in progress would never end without its pace.
    void SetPace(std::optional<RepeatPace> pace);

    /// A press received at receivedAt, no earlier than the previous call's
    /// time: first what was due before it, then the press itself.
    Changes Press(Key key, Clock::time_point receivedAt);
    /// What is due by now: a held-back press judged, a hold that ended.
    Changes Advance(Clock::time_point now);
    /// Whether a later Advance may change something.
    bool Waiting() const { return m_phase != Phase::Idle; }

private:
    enum class Phase : uint8 {
        Idle, // no key down
        Pressed, // down after one press; no repeat seen yet
        HeldBack, // a press about one delay after the first: a repeat or a tap
        Repeating, // down, its repeats coming
    };

    Clock::duration RepeatWindow() const;
    Clock::duration DelayWindow() const;
    std::optional<Clock::time_point> Deadline() const;
    void AdvanceTo(Clock::time_point now, Changes& changes);
    void Begin(Key key, Clock::time_point at, Changes& changes);

    std::optional<RepeatPace> m_pace;
    Phase m_phase = Phase::Idle;
    Key m_key;
    // The press the stream's timing counts from: the last one taken for the
    // key's own press or a repeat.
    Clock::time_point m_last {};
    Clock::time_point m_heldBack {};
};
