// Hotkeys on a real X server: keys pressed with xdotool, and what the
// running trundo starts, counted by marker programs bound to every slot.

#include "Barrier.h"
#include "Files.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class Hotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> texts = SlotMarkers(m_session);
        m_barrier.Bind(texts);
        m_session.WriteSettings(texts);
        m_session.Start();
        // Keys pressed before trundo listens are never seen, and a loaded
        // machine can start it slowly: F1 is tapped until it launches, then
        // its launches are forgotten.
        bool listening = false;
        for (int attempt = 0; attempt < 10 && !listening; ++attempt) {
            ASSERT_TRUE(m_session.Running().IsRunning()) << "trundo ended at start";
            Xdo({ "key", "F1" });
            listening = m_session.WaitForLaunches(1, 1s);
        }
        ASSERT_TRUE(listening) << "trundo never started F1's program";
        // Past the barrier, a second launch of F1 would have been logged; the
        // barrier also leaves the tap interval the next press needs.
        ASSERT_TRUE(m_barrier.Pass()) << "the sentinel Shift+F11 launched nothing";
        std::filesystem::remove(m_session.LogPath());
    }

    int Xdo(std::vector<std::string> args) { return m_session.X().Xdotool(args); }

    // What was launched once the sentinel, pressed after the test's keys,
    // has launched: anything those keys launch comes before it.
    std::vector<std::string> LaunchesAfterSettling()
    {
        EXPECT_TRUE(m_barrier.Pass()) << "the sentinel Shift+F11 launched nothing";
        return m_session.Launches();
    }

    TrundoSession m_session;
    // Shift+F11, which no test here presses.
    Barrier m_barrier { m_session, 13 + 10, "shift+F11" };
};

using Lines = std::vector<std::string>;

}

TEST_F(Hotkeys, ShortTapLaunchesOnceEveryTime)
{
    for (int tap = 1; tap <= 8; ++tap) {
        Xdo({ "key", "F3" }); // a 12 ms tap, shorter than a pulse
        ASSERT_TRUE(m_session.WaitForLaunches(tap)) << "tap " << tap << " launched nothing";
        // The tap interval of the case: a quiet pulse before the next tap.
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(LaunchesAfterSettling(), Lines(8, "none-F3"));
}

TEST_F(Hotkeys, HeldKeyLaunchesOnce)
{
    Xdo({ "keydown", "F3" });
    // The hold under test: twenty pulses with F3 down.
    std::this_thread::sleep_for(2s);
    Xdo({ "keyup", "F3" });
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" });
}

struct ChordCase {
    const char* keys;
    const char* expected;
};

class HotkeyGroups : public Hotkeys, public testing::WithParamInterface<ChordCase> { };

TEST_P(HotkeyGroups, LaunchTheirSlot)
{
    Xdo({ "key", GetParam().keys });
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << GetParam().keys << " launched nothing";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { GetParam().expected });
}

INSTANTIATE_TEST_SUITE_P(Keys, HotkeyGroups,
    testing::Values(ChordCase { "F1", "none-F1" }, ChordCase { "F12", "none-F12" },
        ChordCase { "shift+F3", "shift-F3" }, ChordCase { "ctrl+F3", "ctrl-F3" },
        ChordCase { "shift+ctrl+F3", "shift-F3" }, ChordCase { "Shift_R+F7", "shift-F7" },
        ChordCase { "Control_R+F10", "ctrl-F10" }),
    [](const auto& paramInfo) {
        std::string name;
        for (const char* c = paramInfo.param.keys; *c; ++c)
            name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(Hotkeys, ShiftTappedWithTheKeyBetweenPulsesLaunchesTheShiftBinding)
{
    Xdo({ "keydown", "Shift_L", "keydown", "F3", "keyup", "F3", "keyup", "Shift_L" });
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "shift-F3" });
}

TEST_F(Hotkeys, AltBlocksUntilReleased)
{
    Xdo({ "keydown", "Alt_L", "keydown", "F3" });
    // The hold under test; while Alt holds every key back, no sentinel can
    // pass, so Trundo offers nothing to wait on: six pulses.
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(m_session.Launches().empty()) << "Alt+F3 launched something";
    Xdo({ "keyup", "Alt_L" });
    EXPECT_TRUE(m_session.WaitForLaunches(1)) << "releasing Alt with F3 still down launched nothing";
    Xdo({ "keyup", "F3" });
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" });
}

TEST_F(Hotkeys, SuperAndMenuBlock)
{
    Xdo({ "key", "super+F3" });
    Xdo({ "key", "Super_R+F4" });
    Xdo({ "key", "Menu+F5" });
    EXPECT_EQ(LaunchesAfterSettling(), Lines {});
}

TEST_F(Hotkeys, CapsLockChangesNothing)
{
    Xdo({ "key", "Caps_Lock" });
    Xdo({ "key", "F3" });
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    // The latch re-arms only at a pulse that sees no function key: a tap
    // before it is tapped again.
    ASSERT_TRUE(m_session.TapUntil("shift+F3", [&] { return m_session.Launches().size() >= 2; }));
    Xdo({ "key", "Caps_Lock" });
    EXPECT_EQ(LaunchesAfterSettling(), (Lines { "none-F3", "shift-F3" }));
}

TEST_F(Hotkeys, TwoKeysTogetherLaunchTheChordSlot)
{
    // Both keys go down in one command, with no delay between them (xdotool
    // waits 12 ms between keys otherwise, far longer on a loaded machine); a
    // pulse can still fall between them, which launches F3 alone. Only that
    // outcome earns another try.
    for (int attempt = 0; attempt < 5; ++attempt) {
        size_t before = m_session.Launches().size();
        Xdo({ "keydown", "--delay", "0", "F3", "F5" });
        // The hold of the chord under test.
        std::this_thread::sleep_for(300ms);
        Xdo({ "keyup", "--delay", "0", "F5", "F3" });
        auto launches = LaunchesAfterSettling();
        ASSERT_EQ(launches.size(), before + 1) << "one press of two keys must launch exactly once";
        if (launches.back() == "none-chord")
            return;
        ASSERT_EQ(launches.back(), "none-F3");
    }
    FAIL() << "five tries of F3 with F5 never launched the chord slot";
}

TEST_F(Hotkeys, OtherKeysNeverLaunch)
{
    for (const char* key :
        { "Escape", "a", "Print", "Pause", "Scroll_Lock", "shift+Escape", "ctrl+a", "Return", "F13" })
        Xdo({ "key", key });
    Xdo({ "key", "Scroll_Lock" });
    EXPECT_TRUE(LaunchesAfterSettling().empty());
}

TEST(HotkeyHandOff, CtrlF12WithTheFirstStartSettingsOpensTheWindow)
{
    TrundoSession session;
    WriteFile(session.Home().SettingsPath(), std::string(37, '\0') + kSignature + std::string(2, '\0'), 0600);
    session.Start();
    // Nothing that Trundo shows tells that a start is over and will not open
    // the window by itself (this test's slots hold the first-start texts, so
    // no sentinel can be bound): seven pulses.
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(session.ConfigWindows().empty());
    session.X().Xdotool({ "key", "ctrl+F12" });
    EXPECT_TRUE(session.WaitForConfigWindow()) << "Ctrl+F12 never opened the configuration window";
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
}
