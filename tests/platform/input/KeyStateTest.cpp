// What one report says after a sequence of raw presses and releases: the
// interval rules of get_key_info without an X server.

#include "input/KeyState.h"
#include "input/KeyCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Device key numbers of this test's keyboard.
constexpr int kF3 = 69;
constexpr int kF5 = 71;
constexpr int kShift = 50;
constexpr int kRightControl = 105;
constexpr int kAlt = 64;
constexpr int kCapsLock = 66;
constexpr int kLetter = 38;

constexpr uint8 kF3Code = 0x04;
constexpr uint8 kF5Code = 0x06;

void LoadCodes(KeyState& state)
{
    state.SetKeyCode(kF3, kF3Code);
    state.SetKeyCode(kF5, kF5Code);
    state.SetKeyCode(kShift, keycode::kLeftShift);
    state.SetKeyCode(kRightControl, keycode::kRightControl);
    state.SetKeyCode(kAlt, keycode::kLeftAlt);
    state.SetKeyCode(kCapsLock, keycode::kCapsLock);
    state.SetKeyCode(kLetter, keycode::kLetterA);
}

std::set<int> Codes(const key_info& info)
{
    std::set<int> codes;
    for (int code = 0; code < 128; ++code) {
        if (info.key_states[code / 8] & (0x80 >> (code % 8)))
            codes.insert(code);
    }
    return codes;
}

enum class Op { Press, Release, Locks, Report };

struct Step {
    Op op;
    int value = 0; // key for Press/Release, lock bits for Locks
    std::set<int> codes = {}; // Report: the codes it must hold
    uint32 modifiers = 0; // Report: its modifiers
};

Step Press(int key)
{
    return { Op::Press, key };
}
Step Release(int key)
{
    return { Op::Release, key };
}
Step Locks(uint32 bits)
{
    return { Op::Locks, int(bits) };
}
Step Report(std::set<int> codes, uint32 modifiers = 0)
{
    return { Op::Report, 0, codes, modifiers };
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

constexpr uint32 kShiftBits = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kAltBits = B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
constexpr uint32 kRightControlBits = B_CONTROL_KEY | B_RIGHT_CONTROL_KEY;

const Case g_cases[] = {
    { "a tap between two reports is in the next one only",
        { Report({}), Press(kF3), Release(kF3), Report({ kF3Code }), Report({}) } },
    { "a held key is in every report until it is released",
        { Press(kF3), Report({ kF3Code }), Report({ kF3Code }), Report({ kF3Code }), Release(kF3),
            Report({}) } },
    { "a tap keeps the modifiers that were down when it went down",
        { Press(kShift), Press(kF3), Release(kF3), Release(kShift),
            Report({ kF3Code, keycode::kLeftShift }, kShiftBits), Report({}) } },
    { "a modifier pressed after the key in the same interval does not count for it",
        { Press(kF3), Press(kAlt), Report({ kF3Code, keycode::kLeftAlt }, 0),
            Report({ kF3Code, keycode::kLeftAlt }, kAltBits) } },
    { "with no new key the modifiers are those down now",
        { Press(kRightControl), Report({ keycode::kRightControl }, kRightControlBits),
            Report({ keycode::kRightControl }, kRightControlBits), Release(kRightControl), Report({}, 0) } },
    { "a modifier released while the key stays down is gone at the following report",
        { Press(kAlt), Press(kF3), Report({ kF3Code, keycode::kLeftAlt }, kAltBits), Release(kAlt),
            Report({ kF3Code }, 0) } },
    { "the first new key decides the modifiers of the interval",
        { Press(kShift), Press(kF3), Release(kF3), Release(kShift), Press(kLetter), Release(kLetter),
            Report({ kF3Code, keycode::kLeftShift, keycode::kLetterA }, kShiftBits) } },
    { "two keys tapped in one interval are both reported",
        { Press(kF3), Release(kF3), Press(kF5), Release(kF5), Report({ kF3Code, kF5Code }), Report({}) } },
    { "a repeated press of a key already down is no new press",
        { Press(kF3), Report({ kF3Code }), Press(kShift), Press(kF3),
            Report({ kF3Code, keycode::kLeftShift }, kShiftBits) } },
    { "a release of a key that is not down changes nothing",
        { Release(kF3), Press(kShift), Release(kF5), Report({ keycode::kLeftShift }, kShiftBits) } },
    { "lock states are reported until switched off",
        { Locks(B_CAPS_LOCK), Report({}, B_CAPS_LOCK), Report({}, B_CAPS_LOCK), Locks(0), Report({}) } },
    { "a lock key's press does not fix the modifiers of the interval",
        { Press(kCapsLock), Locks(B_CAPS_LOCK), Release(kCapsLock), Press(kShift), Press(kF3), Release(kF3),
            Release(kShift),
            Report({ keycode::kCapsLock, keycode::kLeftShift, kF3Code }, kShiftBits | B_CAPS_LOCK) } },
    { "only lock bits are taken as lock states",
        { Locks(0xFFFFFFFF), Report({}, B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK) } },
};

TEST(KeyStateTest, ReportsFollowTheIntervalRules)
{
    for (const Case& testCase : g_cases) {
        SCOPED_TRACE(testCase.name);
        KeyState state;
        LoadCodes(state);
        int reportNumber = 0;
        for (const Step& step : testCase.steps) {
            switch (step.op) {
            case Op::Press:
                state.Press(step.value);
                break;
            case Op::Release:
                state.Release(step.value);
                break;
            case Op::Locks:
                state.SetLocks(uint32(step.value));
                break;
            case Op::Report: {
                ++reportNumber;
                key_info info;
                state.Report(&info);
                EXPECT_EQ(Codes(info), step.codes) << "codes of report " << reportNumber;
                EXPECT_EQ(info.modifiers, step.modifiers) << "modifiers of report " << reportNumber;
                break;
            }
            }
        }
    }
}

TEST(KeyStateTest, KeysDownAtStartAreDownUntilReleased)
{
    KeyState state;
    LoadCodes(state);
    std::array<uint8, KeyState::kKeyCount / 8> down {};
    down[kF3 / 8] |= uint8(1 << (kF3 % 8));
    down[kShift / 8] |= uint8(1 << (kShift % 8));
    state.SetDownKeys(down);

    key_info info;
    state.Report(&info);
    EXPECT_EQ(Codes(info), (std::set<int> { kF3Code, keycode::kLeftShift }));
    EXPECT_EQ(info.modifiers, kShiftBits);
    state.Release(kF3);
    state.Release(kShift);
    state.Report(&info);
    EXPECT_EQ(Codes(info), std::set<int> {});
    EXPECT_EQ(info.modifiers, 0u);
}

TEST(KeyStateTest, ANewCodeTableAppliesToKeysAlreadyDown)
{
    KeyState state;
    LoadCodes(state);
    state.Press(kF3);
    state.SetKeyCode(kF3, 0x0A);
    key_info info;
    state.Report(&info);
    EXPECT_EQ(Codes(info), std::set<int> { 0x0A });

    state.ClearKeyCodes();
    state.Report(&info);
    EXPECT_EQ(Codes(info), std::set<int> { keycode::kOther });
}

TEST(KeyStateTest, KeyNumbersOutsideTheTableAreIgnored)
{
    KeyState state;
    LoadCodes(state);
    for (int key : { -1, KeyState::kKeyCount, 100000 }) {
        state.SetKeyCode(key, kF3Code);
        state.Press(key);
        state.Release(key);
    }
    key_info info;
    state.Report(&info);
    EXPECT_EQ(Codes(info), std::set<int> {});
}

}
