// What get_key_info reports when the portal's Activated and Deactivated are
// the only news of the keyboard: fed straight into the backend, without a
// desktop.

#include "input/PortalKeyboard.h"
#include "desktop/ActivationToken.h"
#include "input/PortalShortcuts.h"

#include <AppDefs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

namespace {

constexpr uint32 kShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kCtrl = B_CONTROL_KEY | B_LEFT_CONTROL_KEY;

// Shortcut indexes: group × 12 + key.
int ShortcutFor(portal::ShortcutGroup group, int functionKey)
{
    return int(group) * portal::kFunctionKeyCount + functionKey;
}
const int kF3 = ShortcutFor(portal::ShortcutGroup::Alone, 2);
const int kF5 = ShortcutFor(portal::ShortcutGroup::Alone, 4);
const int kF8 = ShortcutFor(portal::ShortcutGroup::Alone, 7);
const int kShiftF3 = ShortcutFor(portal::ShortcutGroup::Shift, 2);
const int kCtrlF3 = ShortcutFor(portal::ShortcutGroup::Ctrl, 2);
const int kShiftCtrlF3 = ShortcutFor(portal::ShortcutGroup::ShiftCtrl, 2);

// The function keys a report holds (the modifier keys of a group show as
// their own codes too, as on a real keyboard), and its modifiers.
struct Report {
    std::set<int> codes;
    uint32 modifiers;
};

class PortalKeys : public testing::Test {
protected:
    void SetUp() override { desktop::TakeActivationToken(); }
    void TearDown() override { desktop::TakeActivationToken(); }

    Report Read()
    {
        key_info info {};
        EXPECT_EQ(m_keyboard.Read(&info), B_OK);
        Report report { {}, info.modifiers };
        for (int code = 0x02; code <= 0x0D; ++code) {
            if (info.key_states[code / 8] & (0x80 >> (code % 8)))
                report.codes.insert(code);
        }
        return report;
    }

    PortalKeyboard m_keyboard { PortalKeyboard::Link::Skip };
};

constexpr int kF3Code = 0x04;
constexpr int kF5Code = 0x06;
constexpr int kF8Code = 0x09;

}

TEST_F(PortalKeys, ActivatedIsDownUntilDeactivated)
{
    EXPECT_EQ(Read().codes, std::set<int> {});
    m_keyboard.Receive(kF3, true, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> { kF3Code });
    EXPECT_EQ(Read().codes, std::set<int> { kF3Code }) << "still held";
    m_keyboard.Receive(kF3, false, nullptr);
    Report released = Read();
    EXPECT_EQ(released.codes, std::set<int> {});
    EXPECT_EQ(released.modifiers, 0u);
}

TEST_F(PortalKeys, EachGroupHoldsItsModifiers)
{
    struct Row {
        int shortcut;
        uint32 modifiers;
    };
    // At a person's pace: activations of one key closer together are taken
    // for a held key's repeats.
    KeyState::Clock::time_point at = KeyState::Clock::now();
    for (Row row : { Row { kF3, 0 }, Row { kShiftF3, kShift }, Row { kCtrlF3, kCtrl },
             Row { kShiftCtrlF3, kShift | kCtrl } }) {
        at += std::chrono::milliseconds(300);
        m_keyboard.ReceiveAt(row.shortcut, true, nullptr, at);
        Report down = Read();
        EXPECT_EQ(down.codes.count(kF3Code), 1u) << row.shortcut;
        EXPECT_EQ(down.modifiers, row.modifiers) << row.shortcut;
        m_keyboard.Receive(row.shortcut, false, nullptr);
        Report up = Read();
        EXPECT_EQ(up.codes, std::set<int> {}) << row.shortcut << ": the group's modifiers go up with it";
        EXPECT_EQ(up.modifiers, 0u) << row.shortcut;
    }
}

TEST_F(PortalKeys, TapBetweenTwoReadsIsSeenOnceWithItsGroup)
{
    m_keyboard.Receive(kShiftF3, true, nullptr);
    m_keyboard.Receive(kShiftF3, false, nullptr);
    Report tap = Read();
    EXPECT_EQ(tap.codes, std::set<int> { kF3Code });
    EXPECT_EQ(tap.modifiers, kShift);
    EXPECT_EQ(Read().codes, std::set<int> {});
}

TEST_F(PortalKeys, OfTapsOneAfterTheOtherOnlyTheFirstCounts)
{
    // Pressing F8 while F5 is held: the desktop sends F5's Deactivated and
    // F8's Activated in the same millisecond; they were never down together.
    m_keyboard.Receive(kF5, true, nullptr);
    m_keyboard.Receive(kF5, false, nullptr);
    m_keyboard.Receive(kF8, true, nullptr);
    m_keyboard.Receive(kF8, false, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> { kF5Code });
    EXPECT_EQ(Read().codes, std::set<int> {});
}

TEST_F(PortalKeys, RepeatedActivationIsNoNewPress)
{
    m_keyboard.Receive(kF3, true, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> { kF3Code });
    // A held key repeats Activated; released before the next read, a new
    // press would still be reported.
    m_keyboard.Receive(kF3, true, nullptr);
    m_keyboard.Receive(kF3, true, nullptr);
    m_keyboard.Receive(kF3, false, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> {});
}

TEST_F(PortalKeys, DeactivationWithoutActivationIsIgnored)
{
    m_keyboard.Receive(kF5, false, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> {});
    m_keyboard.Receive(kF3, true, nullptr);
    m_keyboard.Receive(kF5, false, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> { kF3Code }) << "F3 stays down";
    EXPECT_EQ(Read().codes, std::set<int> { kF3Code });
}

TEST_F(PortalKeys, ShortcutsOutsideTheTableAreIgnored)
{
    for (int shortcut : { -1, portal::kShortcutCount, 1000 })
        m_keyboard.Receive(shortcut, true, "token");
    EXPECT_EQ(Read().codes, std::set<int> {});
    EXPECT_EQ(desktop::TakeActivationToken(), "");
}

TEST_F(PortalKeys, EverythingGoesUpWhenThePortalIsLost)
{
    m_keyboard.Receive(kShiftF3, true, nullptr);
    m_keyboard.Receive(kF5, true, nullptr);
    Read();
    m_keyboard.ReceiveAllReleased();
    Report lost = Read();
    EXPECT_EQ(lost.codes, std::set<int> {});
    EXPECT_EQ(lost.modifiers, 0u);
    // A Deactivated that comes late finds nothing down.
    m_keyboard.Receive(kF5, false, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> {});
    // And the next press is a press.
    m_keyboard.Receive(kF8, true, nullptr);
    EXPECT_EQ(Read().codes, std::set<int> { kF8Code });
}

TEST_F(PortalKeys, APressHandsItsTokenToTheNextLaunch)
{
    m_keyboard.Receive(kF3, true, "token-1");
    Read();
    EXPECT_EQ(desktop::TakeActivationToken(), "token-1");
    EXPECT_EQ(desktop::TakeActivationToken(), "") << "a token is good for one launch";

    // Repeats of a held key carry tokens too; they start nothing new.
    m_keyboard.Receive(kF3, true, "token-repeat");
    Read();
    EXPECT_EQ(desktop::TakeActivationToken(), "");
    m_keyboard.Receive(kF3, false, nullptr);

    // A press without a token leaves none, not an older one.
    m_keyboard.Receive(kF5, true, "token-2");
    Read();
    m_keyboard.Receive(kF5, false, nullptr);
    m_keyboard.Receive(kF8, true, nullptr);
    Read();
    EXPECT_EQ(desktop::TakeActivationToken(), "");
}

TEST_F(PortalKeys, AFloodWhileNobodyReadsLeavesNoKeyStuck)
{
    m_keyboard.Receive(kF5, true, nullptr);
    Read();
    for (int i = 0; i < 1000; ++i)
        m_keyboard.Receive(kF3, i % 2 == 0, nullptr);
    // Whatever the flood left, F5's release afterwards still takes effect.
    m_keyboard.Receive(kF5, false, nullptr);
    // F5 going up is one report, the flood's last F3 tap the next.
    Read();
    Read();
    EXPECT_EQ(Read().codes, std::set<int> {});
}

// What desktops send for presses, holds and releases, at the pace they send
// it (milliseconds from the first signal), and how many presses of F3 or F5
// a read after each signal sees. KDE repeats Activated during a hold and ends
// the shortcut at any key's release; some desktops send no Deactivated.
TEST_F(PortalKeys, EachPressCountsOnceWhateverTheDesktopSendsForIt)
{
    struct Signal {
        int at;
        int shortcut;
        bool activated;
    };
    struct Row {
        const char* desktop;
        std::vector<Signal> signals;
        int presses;
    };
    const Row rows[] = {
        { "a hold with repeats",
            { { 0, kF3, true }, { 650, kF3, true }, { 690, kF3, true }, { 730, kF3, true },
                { 2000, kF3, false } },
            1 },
        { "two quick taps", { { 0, kF3, true }, { 40, kF3, false }, { 200, kF3, true }, { 240, kF3, false } },
            2 },
        { "repeats after another key's release ended the shortcut",
            { { 0, kF3, true }, { 650, kF3, true }, { 690, kF3, false }, { 720, kF3, true },
                { 760, kF3, true }, { 900, kF3, false } },
            1 },
        { "a release of another group's shortcut mid-hold",
            { { 0, kShiftF3, true }, { 650, kShiftF3, true }, { 680, kShiftF3, false }, { 690, kF3, true },
                { 730, kF3, true }, { 900, kF3, false } },
            1 },
        { "releases once seen, presses without them later",
            { { 0, kF5, true }, { 40, kF5, false }, { 300, kF3, true }, { 900, kF3, true },
                { 1500, kF3, false } },
            2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktop);
        PortalKeyboard keyboard { PortalKeyboard::Link::Skip };
        KeyState::Clock::time_point start = KeyState::Clock::now();
        int presses = 0;
        bool wasDown = false;
        for (const Signal& signal : row.signals) {
            keyboard.ReceiveAt(
                signal.shortcut, signal.activated, nullptr, start + std::chrono::milliseconds(signal.at));
            key_info info {};
            ASSERT_EQ(keyboard.Read(&info), B_OK);
            bool down = (info.key_states[kF3Code / 8] & (0x80 >> (kF3Code % 8)))
                || (info.key_states[kF5Code / 8] & (0x80 >> (kF5Code % 8)));
            presses += down && !wasDown;
            wasDown = down;
        }
        EXPECT_EQ(presses, row.presses);
    }
}
