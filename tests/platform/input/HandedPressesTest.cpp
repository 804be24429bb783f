// Presses handed to a backend from outside, through its key state as the
// key scan reads it: each tap a launch of its key and group, one pulse after
// another included; a tap that waited while the thread was held, none.

#include "input/HandedPresses.h"
#include "input/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = KeyState::Clock;

constexpr uint8 kF3Code = 0x04;

// The key scan's latch, as the application runs it at every pulse: what
// each report launches ("Shift+F3"), or "" for nothing.
struct Scan {
    int held = 0;
    std::string Pulse(HandedPresses& presses, KeyState& state, Clock::time_point now)
    {
        presses.Apply(state, now);
        key_info info;
        state.Report(&info, now);
        int mask = (info.key_states[0] * 256 + info.key_states[1]) & 0x3FFC;
        if (mask == 0) {
            held = 0;
            return "";
        }
        if (held != 0)
            return "";
        held = 1;
        std::string group = (info.modifiers & B_SHIFT_KEY) ? "Shift+"
            : (info.modifiers & B_CONTROL_KEY)             ? "Ctrl+"
                                                           : "";
        for (int code = keycode::kF1; code < keycode::kF1 + 12; ++code) {
            if (info.key_states[code / 8] & (0x80 >> (code % 8)))
                return group + "F" + std::to_string(code - keycode::kF1 + 1);
        }
        return "?";
    }
};

}

TEST(HandedPressesTest, EachTapLaunchesItsKeyAndGroupEvenOnePulseAfterTheLast)
{
    HandedPresses presses;
    KeyState state;
    Scan scan;
    Clock::time_point start = Clock::now();
    const std::pair<uint32, std::string> taps[] = {
        { 0, "F3" },
        { B_SHIFT_KEY, "Shift+F3" },
        { B_CONTROL_KEY, "Ctrl+F3" },
        { B_SHIFT_KEY | B_CONTROL_KEY, "Shift+F3" },
        { 0, "F3" },
    };
    std::vector<std::string> launched;
    std::vector<std::string> expected;
    int pulse = 0;
    for (const auto& [modifiers, name] : taps) {
        Clock::time_point at = start + pulse * 100ms + 10ms;
        ASSERT_TRUE(presses.Take({ kF3Code, modifiers, at }));
        expected.push_back(name);
        // The tap is launched within a few pulses, and the next comes in the
        // pulse after its launch.
        for (int wait = 0; wait < 4; ++wait) {
            std::string launch = scan.Pulse(presses, state, start + ++pulse * 100ms);
            if (!launch.empty()) {
                launched.push_back(launch);
                break;
            }
        }
    }
    EXPECT_EQ(launched, expected);
}

TEST(HandedPressesTest, ATapThatWaitedWhileTheThreadWasHeldLaunchesNothing)
{
    HandedPresses presses;
    KeyState state;
    Scan scan;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(scan.Pulse(presses, state, start), "");
    ASSERT_TRUE(presses.Take({ kF3Code, 0, start + 50ms }));
    // The next pulse comes a second later (an About box held the thread).
    for (int pulse = 0; pulse < 5; ++pulse)
        EXPECT_EQ(scan.Pulse(presses, state, start + 1s + pulse * 100ms), "") << "pulse " << pulse;
    EXPECT_FALSE(presses.Take({ 0x01, 0, start })) << "Escape taken for a hotkey";
}
