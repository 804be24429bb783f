#pragma once

// The presses handed to a keyboard backend from outside (HandedPress.h), on
// their way into its KeyState: any thread hands one in, and the
// application's thread, at each report, turns what came into key downs and
// ups (PressStream) and applies them, each at the moment it stands for. So
// the key state's own rules apply as for any other key, and a press that
// waited while the application was held up (its About box open) is a stale
// tap that launches nothing, never a surprise later.
//
// The handed keys have key numbers of their own in the key state, above
// those of any device, so they mix with what the backend reads itself; a
// backend that reads no keys gets all of its keys this way.
//
// Take takes a mutex held only to copy one press. Apply with nothing queued
// and no hold in progress takes no lock and allocates nothing.

#include "HandedPress.h"
#include "KeyState.h"
#include "PressStream.h"
#include "RepeatPace.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

class HandedPresses {
public:
    static constexpr int kCapacity = 64;
    /// For tests only: "DELAY,INTERVAL" in milliseconds sets the pace of the
    /// presses' repeats, as a desktop that repeats its commands would.
    static constexpr const char* kTestPaceVariable = "TRUNDO_TEST_REPEAT_PACE";

    /// The pace from kTestPaceVariable where it is set, else none.
    HandedPresses();

    /// How the desktop that hands the presses in repeats a held key; none:
    /// every press is a tap. Before the first press.
    void SetPace(std::optional<RepeatPace> pace);

    /// Any thread. False, and the press is lost, when kCapacity presses wait
    /// already (only a stalled application thread lets them pile up) or the
    /// key is no function key.
    bool Take(const HandedPress& press);

    /// The application's thread: applies what came and what is due by now.
    void Apply(KeyState& state, KeyState::Clock::time_point now);

private:
    void ApplyChanges(KeyState& state, const PressStream::Changes& changes);

    std::mutex m_mutex;
    std::atomic<bool> m_pending { false };
    std::array<HandedPress, kCapacity> m_presses {};
    int m_length = 0; // guarded by m_mutex
    std::array<HandedPress, kCapacity> m_taken {}; // the application thread's copy
    PressStream m_stream; // the application thread's
};

/// Parses kTestPaceVariable's form, "DELAY,INTERVAL" in milliseconds.
std::optional<RepeatPace> ParseRepeatPace(const char* text);
