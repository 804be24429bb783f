// The key scan against keyboard states the test fills in: which pulses
// launch which slot.

#include "KeyScanner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Platform key codes.
constexpr int kEscape = 0x01, kF1 = 0x02, kF3 = 0x04, kF5 = 0x06, kF12 = 0x0D, kPrint = 0x0E,
              kScrollLockKey = 0x0F, kPause = 0x10, kLetterA = 0x3C;
// Stands for an empty result; real slots start at 0, so -1 cannot be mistaken for one.
constexpr int kNoLaunch = -1;

// Builds a key_info with the given keys down. Each byte holds eight codes, the lowest in the top
// bit: kF3 is 4, so it sets bit 3 (0x08) of byte 0, and kF12 is 13, so it sets bit 2 (0x04) of
// byte 1.
key_info State(const std::vector<int>& keys, uint32 modifiers)
{
    key_info info {};
    info.modifiers = modifiers;
    for (int code : keys)
        info.key_states[code / 8] |= uint8(1 << (7 - code % 8));
    return info;
}

struct Pulse {
    std::vector<int> keys;
    uint32 modifiers;
    int expectedSlot; // kNoLaunch when the pulse launches nothing
};

// The pulses of a case run in order and share one held counter, so what a pulse launches depends
// on those before it. The name becomes part of the test's name.
struct ScanCase {
    std::string name;
    std::vector<Pulse> pulses;
};

// A modifier is given here as its general bit plus the bit for its side; the SideBitsAlone case
// passes the side bit by itself.
const uint32 kLeftShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
const uint32 kRightControl = B_CONTROL_KEY | B_RIGHT_CONTROL_KEY;
const uint32 kLocks = B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK;

// The expected slots come in groups of 13: 0 to 12 without a modifier, 13 to 25 with Shift, 26 to
// 38 with Control. Within a group F1 to F12 take 0 to 11, and several function keys at once take
// 12. F3 is therefore 2, 15 or 28, and a chord 12, 25 or 38.
const std::vector<ScanCase> kCases = {
    { "HeldKeyLaunchesOnce",
        { { { kF3 }, 0, 2 }, { { kF3 }, 0, kNoLaunch }, { { kF3 }, 0, kNoLaunch }, { {}, 0, kNoLaunch },
            { { kF3 }, 0, 2 } } },
    { "EachGroupHasItsSlots",
        { { { kF1 }, 0, 0 }, { {}, 0, kNoLaunch }, { { kF3 }, kLeftShift, 15 }, { {}, 0, kNoLaunch },
            { { kF12 }, kRightControl, 37 } } },
    { "SideBitsAloneChooseTheGroup",
        { { { kF3 }, B_RIGHT_SHIFT_KEY, 15 }, { {}, 0, kNoLaunch }, { { kF3 }, B_LEFT_CONTROL_KEY, 28 } } },
    { "ShiftWinsOverCtrl", { { { kF3 }, kLeftShift | kRightControl, 15 } } },
    { "LockBitsChangeNothing",
        { { { kF3 }, kLocks, 2 }, { {}, kLocks, kNoLaunch }, { { kF3 }, kLocks | kLeftShift, 15 } } },
    { "CommandBlocksUntilReleased",
        { { { kF3 }, B_COMMAND_KEY | B_LEFT_COMMAND_KEY, kNoLaunch },
            { { kF3 }, B_COMMAND_KEY | B_RIGHT_COMMAND_KEY, kNoLaunch }, { { kF3 }, 0, 2 } } },
    { "OptionBlocksUntilReleased",
        { { { kF3 }, B_OPTION_KEY | B_LEFT_OPTION_KEY, kNoLaunch },
            { { kF3 }, B_OPTION_KEY | B_RIGHT_OPTION_KEY, kNoLaunch }, { { kF3 }, 0, 2 } } },
    { "MenuBlocksUntilReleased", { { { kF3 }, B_MENU_KEY, kNoLaunch }, { { kF3 }, kLeftShift, 15 } } },
    { "UnknownHighModifierBitsBlock",
        { { { kF3 }, 0x10000, kNoLaunch }, { { kF3 }, 0x80000000, kNoLaunch }, { { kF3 }, 0, 2 } } },
    { "TwoKeysAtOnceGiveTheChordSlot",
        { { { kF3, kF5 }, 0, 12 }, { {}, 0, kNoLaunch }, { { kF1, kF12 }, kLeftShift, 25 },
            { {}, 0, kNoLaunch }, { { kF3, kF5 }, kRightControl, 38 } } },
    { "NoLaunchUntilAllKeysAreUp",
        { { { kF3 }, 0, 2 }, { { kF3, kF5 }, 0, kNoLaunch }, { { kF5 }, kLeftShift, kNoLaunch },
            { {}, 0, kNoLaunch }, { { kF5 }, 0, 4 } } },
    { "OtherKeysNeverCount",
        { { { kEscape }, 0, kNoLaunch }, { { kPrint }, kLeftShift, kNoLaunch },
            { { kScrollLockKey, kPause }, kRightControl, kNoLaunch }, { { kLetterA }, 0, kNoLaunch } } },
    { "OtherKeysDoNotDisturbAFunctionKey", { { { kF3, kEscape, kLetterA }, 0, 2 } } },
    { "OtherKeysAloneLetTheLatchReArm",
        { { { kF3 }, 0, 2 }, { { kEscape }, 0, kNoLaunch }, { { kF3 }, 0, 2 } } },
};

class KeyScanTest : public testing::TestWithParam<ScanCase> { };

TEST_P(KeyScanTest, LaunchesTheExpectedSlots)
{
    // Starts at 0 for each case and is then carried from pulse to pulse, as the scan keeps its
    // latch in it.
    int32 heldCounter = 0;
    int pulseNumber = 0;
    for (const Pulse& pulse : GetParam().pulses) {
        auto slot = ScanKeys(State(pulse.keys, pulse.modifiers), heldCounter);
        EXPECT_EQ(slot.value_or(kNoLaunch), pulse.expectedSlot) << "at pulse " << pulseNumber;
        // However long a key is held, the counter must stay at 0 or 1 and not count the pulses.
        EXPECT_TRUE(heldCounter == 0 || heldCounter == 1) << "held counter " << heldCounter;
        ++pulseNumber;
    }
}

// googletest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Scans, KeyScanTest, testing::ValuesIn(kCases),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// Looks at the counter itself: a press under Command must leave it at 0, so that the same key,
// still held once Command is up, can launch and set it to 1.
TEST(KeyScan, BlockedPressDoesNotFireTheLatch)
{
    int32 heldCounter = 0;
    ScanKeys(State({ kF3 }, B_COMMAND_KEY), heldCounter);
    EXPECT_EQ(heldCounter, 0);
    ScanKeys(State({ kF3 }, 0), heldCounter);
    EXPECT_EQ(heldCounter, 1);
}

TEST(KeyIndexFromMask, MapsEachKeyAndEverythingElseToTheChordSlot)
{
    // Key k has the mask 0x2000 >> k, from 0x2000 for index 0 down to 0x0004 for index 11. These
    // are the first two key_states bytes read as one number, high byte first: F1 has code 2 and so
    // bit 15 - 2 = 13.
    const uint32 masks[]
        = { 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100, 0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004 };
    for (int32 key = 0; key < 12; ++key)
        EXPECT_EQ(KeyIndexFromMask(masks[key]), key) << "mask " << std::hex << masks[key];
    // In turn: no key, two keys, all twelve keys, and two single bits that lie outside the twelve.
    for (uint32 other : { 0x0u, 0x0A00u, 0x3FFCu, 0x0001u, 0x4000u })
        EXPECT_EQ(KeyIndexFromMask(other), 12) << "mask " << std::hex << other;
    // Only the low 16 bits count.
    EXPECT_EQ(KeyIndexFromMask(0x12000), 0);
}

}
