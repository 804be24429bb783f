// Hotkeys read from the input devices: the real trundo with
// TRUNDO_KEYBOARD=evdev reads FIFOs that stand in for the keyboards' device
// nodes, logind is our stand-in on a private system bus, and marker
// programs bound to the slots record what was launched.

#include "Counts.h"
#include "FakeLogin.h"
#include "FifoKeyboard.h"
#include "Files.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <linux/input-event-codes.h>
#include <memory>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// The sentinel's key, which no test presses otherwise: Ctrl+F11.
constexpr int kSentinelSlot = 26 + 10;

class EvdevHotkeys : public testing::Test {
protected:
    void SetUp() override { m_session.WriteSettings(SlotMarkers(m_session)); }

    // Starts trundo on the folder's keyboards with the session's bus, on no
    // console of its own.
    void StartTrundo(const std::string& busAddress)
    {
        m_session.Start(TRUNDO_BINARY,
            { { "TRUNDO_KEYBOARD", "evdev" }, { "TRUNDO_TEST_INPUT_FOLDER", m_folder },
                { "DBUS_SYSTEM_BUS_ADDRESS", busAddress }, { "XDG_VTNR", "" } });
    }

    // Starts trundo with one keyboard and waits until a tap of F1 on it
    // launches: the keyboard is read and logind has said the session is in
    // front. Its launches are then forgotten.
    void StartListening(FakeSessionState state = {})
    {
        m_login = std::make_unique<FakeLogin>(m_session.Home().Root(), state);
        StartTrundo(m_login->Address());
        ASSERT_TRUE(m_keyboard.Connect()) << "trundo never opened the keyboard; its output: " << Output();
        WaitUntilListening();
    }

    void WaitUntilListening()
    {
        ASSERT_TRUE(m_keyboard.TapUntil(
            KEY_F1, [&] { return !m_session.Running().IsRunning() || !m_session.Launches().empty(); }, 0,
            500ms, 20))
            << "F1 on the keyboard never launched; trundo said: " << Output();
        ASSERT_TRUE(m_session.Running().IsRunning()) << "trundo ended: " << Output();
        ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
        std::filesystem::remove(m_session.LogPath());
    }

    // Taps key (with modifier, when given) until the log holds count lines,
    // then lets a pulse go by, so that the next tap counts as new.
    void TapUntilLaunches(int key, size_t count, int modifier = 0)
    {
        ASSERT_TRUE(m_keyboard.TapUntil(
            key, [&] { return m_session.Launches().size() >= count; }, modifier))
            << "tap " << count << " launched nothing; trundo said: " << Output();
        ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    }

    // The launches so far, once a sentinel key pressed after them has
    // launched (less the sentinel's own): keys are read and launched in the
    // order they came, so whatever the earlier records were to launch has
    // been launched by then. Needs keys to count, and no function key down.
    Lines LaunchesAfterBarrier()
    {
        std::string sentinel = SlotName(kSentinelSlot);
        size_t before = Count(m_session.Launches(), sentinel);
        EXPECT_TRUE(m_keyboard.TapUntil(
            KEY_F11, [&] { return Count(m_session.Launches(), sentinel) > before; }, KEY_LEFTCTRL))
            << "the sentinel key launched nothing; trundo said: " << Output();
        return LaunchesAfterPulse();
    }

    // The launches so far, once the copy has read every record written and
    // a further pulse has gone by, and the programs it launched have ended
    // (less the sentinel's): for a time when keys do not count, and no
    // sentinel can pass.
    Lines LaunchesAfterPulse()
    {
        EXPECT_TRUE(m_keyboard.WaitForPulse()) << "trundo stopped reading the keyboard: " << Output();
        EXPECT_TRUE(WaitUntil([&] { return !m_session.ProgramsRunning(); }, 10s));
        Lines launches = m_session.Launches();
        std::erase(launches, SlotName(kSentinelSlot));
        return launches;
    }

    // Waits until keys have stopped counting, on the sentinel's key.
    bool WaitUntilKeysAreRefused()
    {
        return m_keyboard.WaitUntilRefused(KEY_F11, KEY_LEFTCTRL, [&] {
            WaitUntil([&] { return !m_session.ProgramsRunning(); }, 10s);
            return m_session.Launches().size();
        });
    }

    std::string Output() const { return ReadFile(m_session.OutputPath()).value_or(""); }

    TrundoSession m_session;
    std::string m_folder = MakeInputFolder(m_session.Home().Root());
    FifoKeyboard m_keyboard { m_folder, "event0" };
    std::unique_ptr<FakeLogin> m_login;
};

}

TEST_F(EvdevHotkeys, KeysLaunchTheirBindings)
{
    StartListening();
    ASSERT_NO_FATAL_FAILURE(TapUntilLaunches(KEY_F3, 1));
    ASSERT_NO_FATAL_FAILURE(TapUntilLaunches(KEY_F7, 2, KEY_LEFTSHIFT));
    ASSERT_NO_FATAL_FAILURE(TapUntilLaunches(KEY_F12, 3, KEY_RIGHTCTRL));
    EXPECT_EQ(LaunchesAfterBarrier(), (Lines { "none-F3", "shift-F7", "ctrl-F12" }));
}

TEST_F(EvdevHotkeys, AHeldKeyRepeatingLaunchesOnce)
{
    StartListening();
    m_keyboard.Press(KEY_F5);
    for (int repeat = 0; repeat < 30; ++repeat) {
        // The key's auto-repeat rhythm, which the case is about.
        std::this_thread::sleep_for(33ms);
        m_keyboard.Key(KEY_F5, 2);
    }
    m_keyboard.Release(KEY_F5);
    ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    EXPECT_EQ(LaunchesAfterBarrier(), Lines { "none-F5" });
}

TEST_F(EvdevHotkeys, AltHeldBlocksTheKey)
{
    StartListening();
    m_keyboard.Press(KEY_LEFTALT);
    m_keyboard.Tap(KEY_F3);
    m_keyboard.Release(KEY_LEFTALT);
    ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    EXPECT_EQ(LaunchesAfterBarrier(), Lines {});
}

TEST_F(EvdevHotkeys, ShiftOnOneKeyboardAndTheKeyOnAnotherPluggedInLater)
{
    StartListening();
    FifoKeyboard second(m_folder, "event1");
    ASSERT_TRUE(second.Connect()) << "trundo never opened the keyboard plugged in later: " << Output();
    m_keyboard.Press(KEY_RIGHTSHIFT);
    second.Tap(KEY_F3);
    m_keyboard.Release(KEY_RIGHTSHIFT);
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    ASSERT_TRUE(second.WaitForPulse()) << Output();
    EXPECT_EQ(LaunchesAfterBarrier(), Lines { "shift-F3" });
}

TEST_F(EvdevHotkeys, AKeyboardUnpluggedMidPressTakesItsKeysWithIt)
{
    StartListening();
    FifoKeyboard second(m_folder, "event1");
    ASSERT_TRUE(second.Connect());
    second.Press(KEY_F3);
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    second.Unplug();
    second.Remove();
    ASSERT_TRUE(WaitUntil([&] {
        return Output().find("stopped reading the keyboard " + second.Path()) != std::string::npos;
    })) << "trundo never said it stopped reading the unplugged keyboard: "
        << Output();
    // F3 went up with its keyboard, so the latch re-arms at the next pulse
    // and F3 on the other keyboard launches again.
    ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    m_keyboard.Tap(KEY_F3);
    ASSERT_TRUE(m_session.WaitForLaunches(2)) << "F3 stayed down after its keyboard went";
    ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    EXPECT_EQ(LaunchesAfterBarrier(), (Lines { "none-F3", "none-F3" }));
}

TEST_F(EvdevHotkeys, NothingLaunchesWhileTheScreenIsLockedNorFromAKeyHeldThroughTheUnlock)
{
    StartListening();
    m_login->SetLocked(true);
    ASSERT_TRUE(WaitUntilKeysAreRefused()) << "keys went on counting after the lock: " << Output();
    m_keyboard.Tap(KEY_F3);
    m_keyboard.Press(KEY_F4);
    EXPECT_EQ(LaunchesAfterPulse(), Lines {}) << "keys typed on the lock screen launched";

    m_login->SetLocked(false);
    // F4 is still down, so no sentinel can pass yet: its release and a
    // pulse come first. A launch of F4 at the unlock would stand before the
    // sentinel's.
    m_keyboard.Release(KEY_F4);
    EXPECT_EQ(LaunchesAfterBarrier(), Lines {}) << "F4, held since the lock screen, launched at the unlock";
    ASSERT_NO_FATAL_FAILURE(TapUntilLaunches(KEY_F4, 1));
    EXPECT_EQ(LaunchesAfterBarrier(), Lines { "none-F4" });
}

TEST_F(EvdevHotkeys, NothingLaunchesWhileAnotherSessionIsInFront)
{
    StartListening();
    m_login->SetActive(false);
    ASSERT_TRUE(WaitUntilKeysAreRefused())
        << "keys went on counting with another session in front: " << Output();
    m_keyboard.Tap(KEY_F6);
    EXPECT_EQ(LaunchesAfterPulse(), Lines {}) << "keys typed in another session launched";
    m_login->SetActive(true);
    // The sentinel launches once the switch has reached trundo.
    EXPECT_EQ(LaunchesAfterBarrier(), Lines {});
    m_keyboard.Tap(KEY_F6);
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "F6 launched nothing once the session was back in front";
    ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    EXPECT_EQ(LaunchesAfterBarrier(), Lines { "none-F6" });
}

TEST_F(EvdevHotkeys, LockedAtStartLaunchesNothingUntilUnlocked)
{
    m_login = std::make_unique<FakeLogin>(m_session.Home().Root(), FakeSessionState { .locked = true });
    StartTrundo(m_login->Address());
    ASSERT_TRUE(m_keyboard.Connect()) << Output();
    for (int tap = 0; tap < 5; ++tap) {
        m_keyboard.Tap(KEY_F2);
        // Each tap is read at a pulse of its own, where it would launch.
        ASSERT_TRUE(m_keyboard.WaitForPulse()) << Output();
    }
    EXPECT_EQ(LaunchesAfterPulse(), Lines {});
    m_login->SetLocked(false);
    WaitUntilListening();
}

TEST_F(EvdevHotkeys, WithoutLogindSaysSoOnceAndKeysStillLaunch)
{
    StartTrundo(DeadBusAddress(m_session.Home().Root()));
    ASSERT_TRUE(m_keyboard.Connect()) << Output();
    WaitUntilListening();
    m_keyboard.Tap(KEY_F9);
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    std::string output = Output();
    size_t first = output.find("cannot ask logind");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find("cannot ask logind", first + 1), std::string::npos) << output;
}

TEST(EvdevFallback, WithNoKeyboardToReadTrundoSaysSoAndReadsTheXServer)
{
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    std::string folder = MakeInputFolder(session.Home().Root());
    session.Start(TRUNDO_BINARY, { { "TRUNDO_KEYBOARD", "evdev" }, { "TRUNDO_TEST_INPUT_FOLDER", folder } });
    bool launched = session.TapUntil(
        "F3", [&] { return !session.Launches().empty(); }, 1s);
    std::string output = ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(launched) << "F3 on the X server launched nothing: " << output;
    EXPECT_NE(output.find("found no keyboard to read in " + folder), std::string::npos) << output;
}
