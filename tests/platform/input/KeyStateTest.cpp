// What one report says after a sequence of presses and releases on a clock
// of the test's own: the rules of get_key_info without an X server.

#include "input/KeyState.h"
#include "KeyStates.h"
#include "input/KeyCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Device key numbers of this test's keyboard.
constexpr int kF3 = 69;
constexpr int kF4 = 70;
constexpr int kF5 = 71;
constexpr int kShift = 50;
constexpr int kRightControl = 105;
constexpr int kAlt = 64;
constexpr int kCapsLock = 66;
constexpr int kLetter = 38;

// The codes run on from 0x02 for F1: F3 is 0x02 + 2 = 0x04 and F12 is 0x02 + 11 = 0x0D.
constexpr uint8 kF3Code = 0x04;
constexpr uint8 kF4Code = 0x05;
constexpr uint8 kF5Code = 0x06;
constexpr uint8 kF12Code = 0x0D;

using namespace std::chrono_literals;
using Clock = KeyState::Clock;

// The code table most tests here start from. kScratchKey is left out on purpose, since one case
// maps it in the middle of its steps.
void LoadCodes(KeyState& state)
{
    state.SetKeyCode(kF3, kF3Code);
    state.SetKeyCode(kF4, kF4Code);
    state.SetKeyCode(kF5, kF5Code);
    state.SetKeyCode(kShift, keycode::kLeftShift);
    state.SetKeyCode(kRightControl, keycode::kRightControl);
    state.SetKeyCode(kAlt, keycode::kLeftAlt);
    state.SetKeyCode(kCapsLock, keycode::kCapsLock);
    state.SetKeyCode(kLetter, keycode::kLetterA);
}

// A Report comes one pulse (100 ms) after the step before it; Wait moves the
// clock on by more, as a block of the reader would, or by less, between keys.
enum class Op { Press, Release, Locks, Wait, MapKey, Report };

// One line of a case's script. Only the fields its op uses carry meaning; the helpers below leave
// the others at their defaults.
struct Step {
    Op op;
    int value = 0; // key for Press/Release/MapKey, lock bits for Locks, ms for Wait
    uint8 code = 0; // MapKey: the key's new code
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
// The bits travel in the int field and are cast back to uint32 when the step runs, so 0xFFFFFFFF
// arrives with all its bits set.
Step Locks(uint32 bits)
{
    return { Op::Locks, int(bits) };
}
// Moves only the test's clock; nothing sleeps.
Step Wait(std::chrono::milliseconds time)
{
    return { Op::Wait, int(time.count()) };
}
Step MapKey(int key, uint8 code)
{
    return { Op::MapKey, key, code };
}
// Holds what the report must say, not what it is given: the complete set of codes, where one too
// many fails as much as one missing, and the exact modifiers.
Step Report(std::set<int> codes, uint32 modifiers = 0)
{
    return { Op::Report, 0, 0, codes, modifiers };
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// A modifier key reports two bits at once, the general one and the one for its side, so the
// expected values pair them.
constexpr uint32 kShiftBits = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kAltBits = B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
constexpr uint32 kRightControlBits = B_CONTROL_KEY | B_RIGHT_CONTROL_KEY;

constexpr int kScratchKey = 200; // a key the mapping gives a code only for a moment

// Each report stands for one moment of the interval before it. The first new press normally fixes
// that moment and its modifiers, but a function key still held wins over an earlier tap, and a
// function key reported last time and since released is first shown as up. Old presses drop out:
// in the 30 ms case F3 goes down at 0, F4 at 50 and the report comes at 170, so F3 still counts,
// whereas a tap followed by a wait of 1000 ms is gone.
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
    { "keys that go down after a release of the first key's moment are not in the report",
        { Press(kShift), Press(kF3), Release(kF3), Release(kShift), Press(kLetter), Release(kLetter),
            Report({ kF3Code, keycode::kLeftShift }, kShiftBits), Report({}) } },
    { "of two keys tapped 30 ms apart in one interval only the first counts",
        { Report({}), Press(kF3), Wait(20ms), Release(kF3), Wait(30ms), Press(kF4), Wait(20ms), Release(kF4),
            Report({ kF3Code }), Report({}) } },
    { "a key tapped while another is held from before is down together with it",
        { Press(kF3), Report({ kF3Code }), Press(kF4), Release(kF4), Report({ kF3Code, kF4Code }),
            Report({ kF3Code }) } },
    { "two keys down at the same moment are both reported even when both are up again",
        { Report({}), Press(kF3), Press(kF5), Release(kF3), Release(kF5), Report({ kF3Code, kF5Code }),
            Report({}) } },
    { "a key tapped before another is pressed and held reports the held one",
        { Report({}), Press(kF3), Release(kF3), Press(kF4), Report({ kF4Code }), Report({ kF4Code }) } },
    { "a tap before a held key under Shift reports the held key with Shift",
        { Report({}), Press(kF3), Release(kF3), Press(kShift), Press(kF5),
            Report({ kF5Code, keycode::kLeftShift }, kShiftBits) } },
    { "a held key keeps the modifiers of its press when they go up before it",
        { Report({}), Press(kF3), Release(kF3), Press(kAlt), Press(kF5), Release(kAlt),
            Report({ kF5Code, keycode::kLeftAlt }, kAltBits), Report({ kF5Code }) } },
    { "a tap before a held letter still counts: only a function key held wins",
        { Report({}), Press(kF3), Release(kF3), Press(kLetter), Report({ kF3Code }),
            Report({ keycode::kLetterA }) } },
    { "a held key released and pressed again between two reports is seen up, then down",
        { Press(kF3), Report({ kF3Code }), Wait(60ms), Release(kF3), Wait(60ms), Press(kF3), Report({}),
            Report({ kF3Code }) } },
    { "a held key released and tapped again between two reports is seen up, then down",
        { Press(kF3), Report({ kF3Code }), Release(kF3), Press(kF3), Release(kF3), Report({}),
            Report({ kF3Code }), Report({}) } },
    { "the moment every function key was up keeps the modifiers of then",
        { Press(kShift), Press(kF3), Report({ kF3Code, keycode::kLeftShift }, kShiftBits), Release(kF3),
            Release(kShift), Press(kF4), Report({ keycode::kLeftShift }, kShiftBits), Report({ kF4Code }) } },
    { "a function key held on while another goes up and down is never all up",
        { Press(kF3), Press(kF4), Report({ kF3Code, kF4Code }), Release(kF4), Press(kF4),
            Report({ kF3Code, kF4Code }) } },
    { "a key released and pressed again after a block counts as held, as the keyboard is now",
        { Press(kF3), Report({ kF3Code }), Release(kF3), Press(kF3), Wait(1000ms), Report({ kF3Code }) } },
    { "a key tapped while the reader was blocked for a second counts for nothing",
        { Report({}), Press(kF4), Wait(50ms), Release(kF4), Wait(1000ms), Report({}), Report({}) } },
    { "a key tapped under Shift during a block of three seconds counts for nothing",
        { Report({}), Wait(1000ms), Press(kShift), Press(kF4), Release(kF4), Release(kShift), Wait(2000ms),
            Report({}, 0) } },
    { "a key held through a block is down after it",
        { Report({}), Press(kF4), Wait(3000ms), Report({ kF4Code }), Release(kF4), Report({}) } },
    { "after a block, taps count again from the next report on",
        { Report({}), Wait(1000ms), Report({}), Press(kF3), Release(kF3), Report({ kF3Code }) } },
    { "a repeated press of a key already down is no new press",
        { Press(kF3), Report({ kF3Code }), Press(kShift), Press(kF3),
            Report({ kF3Code, keycode::kLeftShift }, kShiftBits) } },
    { "a release of a key that is not down changes nothing",
        { Release(kF3), Press(kShift), Release(kF5), Report({ keycode::kLeftShift }, kShiftBits) } },
    { "lock states are reported until switched off",
        { Locks(B_CAPS_LOCK), Report({}, B_CAPS_LOCK), Report({}, B_CAPS_LOCK), Locks(0), Report({}) } },
    { "a lock key's press does not fix the modifiers of the interval",
        { Press(kCapsLock), Locks(B_CAPS_LOCK), Release(kCapsLock), Press(kShift), Press(kF3), Release(kF3),
            Release(kShift), Report({ keycode::kLeftShift, kF3Code }, kShiftBits | B_CAPS_LOCK) } },
    { "only lock bits are taken as lock states",
        { Locks(0xFFFFFFFF), Report({}, B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK) } },
    { "a key mapped only for a moment keeps the code it had when it went down",
        { Report({}), MapKey(kScratchKey, kF12Code), Press(kScratchKey), MapKey(kScratchKey, keycode::kOther),
            Release(kScratchKey), Report({ kF12Code }), Report({}) } },
    { "a key held across a mapping change keeps its code until it is released",
        { Press(kF3), MapKey(kF3, kF5Code), Report({ kF3Code }), Release(kF3), Press(kF3), Report({}),
            Report({ kF5Code }) } },
};

// Plays each case's script against KeyState and checks every report on the way. A failed
// expectation does not stop the script, so one run shows all the reports that are wrong.
TEST(KeyStateTest, ReportsFollowTheIntervalRules)
{
    for (const Case& testCase : g_cases) {
        SCOPED_TRACE(testCase.name);
        // A new state for each case, so that no key, lock or mapping carries over from the case
        // before.
        KeyState state;
        LoadCodes(state);
        // The real clock gives only the starting point; from here on time moves by Wait and Report
        // steps alone, which keeps the results independent of the machine's speed.
        Clock::time_point now = Clock::now();
        int reportNumber = 0;
        for (const Step& step : testCase.steps) {
            switch (step.op) {
            case Op::Press:
                // Steps with no Wait between them share the same time, so their order is told by
                // the order of the calls, not by the clock.
                state.Press(step.value, now);
                break;
            case Op::Release:
                // A release carries no time of its own: the age of a tap is counted from its
                // press.
                state.Release(step.value);
                break;
            case Op::Locks:
                state.SetLocks(uint32(step.value));
                break;
            case Op::Wait:
                now += std::chrono::milliseconds(step.value);
                break;
            case Op::MapKey:
                state.SetKeyCode(step.value, step.code);
                break;
            case Op::Report: {
                ++reportNumber;
                // Moved on before the report, so a press made just before this step is 100 ms old
                // when it is judged.
                now += 100ms;
                // Left without values, so Report itself has to fill in both the codes and the
                // modifiers, even when no key is down.
                key_info info;
                state.Report(&info, now);
                EXPECT_EQ(Codes(info), step.codes) << "codes of report " << reportNumber;
                EXPECT_EQ(info.modifiers, step.modifiers) << "modifiers of report " << reportNumber;
                break;
            }
            }
        }
    }
}

TEST(KeyStateTest, ATapReceivedLongerAgoThanTheWindowCountsForNothing)
{
    // A backend that hands its events on late still gives their own times.
    KeyState state;
    LoadCodes(state);
    Clock::time_point now = Clock::now();
    key_info info;
    // Starts a fresh interval, so the next report comes only 100 ms after this one and the gap
    // between reports cannot be what discards the tap.
    state.Report(&info, now);
    // Pressed at now - 200 ms and reported at now + 100 ms, the tap is 300 ms old. The age is
    // taken from the time given with the press, not from the moment Press was called.
    state.Press(kF3, now - 200ms);
    state.Release(kF3);
    state.Report(&info, now + 100ms);
    EXPECT_EQ(Codes(info), std::set<int> {}) << "a tap 300 ms old counted";
    // The counterpart: pressed at 150 ms and reported at 200 ms, the tap is 50 ms old and has to
    // count. It also shows that the discarded tap left nothing behind that blocks F3.
    state.Press(kF3, now + 150ms);
    state.Release(kF3);
    state.Report(&info, now + 200ms);
    EXPECT_EQ(Codes(info), std::set<int> { kF3Code }) << "a tap 50 ms old was lost";
}

// Covers keys already held when the backend starts: they come in as a bitmap without a press time,
// are reported as down at once, and leave by an ordinary Release.
TEST(KeyStateTest, KeysDownAtStartAreDownUntilReleased)
{
    KeyState state;
    LoadCodes(state);
    // One bit for each key number, counted from the lowest bit of a byte, the reverse of
    // key_states. Key 69 sets 0x20 in byte 8 (69 = 8 * 8 + 5), and key 50 sets 0x04 in byte 6.
    std::array<uint8, KeyState::kKeyCount / 8> down {};
    down[kF3 / 8] |= uint8(1 << (kF3 % 8));
    down[kShift / 8] |= uint8(1 << (kShift % 8));
    state.SetDownKeys(down);

    // Shift held at start is the modifier of the first key pressed after it.
    key_info info;
    Clock::time_point now = Clock::now();
    // The first report already holds both keys, though Press was never called for either.
    state.Report(&info, now);
    EXPECT_EQ(Codes(info), (std::set<int> { kF3Code, keycode::kLeftShift }));
    EXPECT_EQ(info.modifiers, kShiftBits);
    state.Release(kF3);
    // F5 goes down and up again within the interval in which F3 was released, so one report would
    // have to show both F3 going up and F5 going down.
    state.Press(kF5, now + 50ms);
    state.Release(kF5);
    // F3 reported, then up: that moment first, so that F5 is a new press.
    state.Report(&info, now + 100ms);
    EXPECT_EQ(Codes(info), (std::set<int> { keycode::kLeftShift }));
    // The F5 tap held back by the report before is delivered now, 150 ms after its press, with the
    // Shift that was down at the time.
    state.Report(&info, now + 200ms);
    EXPECT_EQ(Codes(info), (std::set<int> { kF5Code, keycode::kLeftShift }));
    EXPECT_EQ(info.modifiers, kShiftBits);
    // With Shift released as well, nothing of the initial bitmap may remain, neither its code nor
    // its modifier bits.
    state.Release(kShift);
    state.Report(&info, now + 300ms);
    EXPECT_EQ(Codes(info), std::set<int> {});
    EXPECT_EQ(info.modifiers, 0u);
}

// A press without a mapping is not dropped: the key counts as down under the common code kOther,
// so it cannot be taken for F3.
TEST(KeyStateTest, AClearedCodeTableGivesLaterPressesNoCodeOfTheirOwn)
{
    KeyState state;
    LoadCodes(state);
    Clock::time_point now = Clock::now();
    // Cleared before the press, because a key takes its code when it goes down; a key already held
    // would keep the one it had.
    state.ClearKeyCodes();
    state.Press(kF3, now);
    key_info info;
    state.Report(&info, now + 100ms);
    EXPECT_EQ(Codes(info), std::set<int> { keycode::kOther });
}

// Protects the tables, which are indexed by key number, from numbers a backend might pass on
// unchecked.
TEST(KeyStateTest, KeyNumbersOutsideTheTableAreIgnored)
{
    KeyState state;
    LoadCodes(state);
    // One number below the range, the first one past its end, and one far beyond; valid numbers
    // run from 0 to kKeyCount - 1.
    for (int key : { -1, KeyState::kKeyCount, 100000 }) {
        // The code of F3 is used so that a number wrongly accepted would show up in the report as
        // a function key.
        state.SetKeyCode(key, kF3Code);
        state.Press(key, Clock::now());
        state.Release(key);
    }
    key_info info;
    // The report follows the presses at once, so a tap that had been accepted would still be
    // recent enough to appear; an empty set means that none was.
    state.Report(&info, Clock::now());
    EXPECT_EQ(Codes(info), std::set<int> {});
}

}
