// Hotkeys read from the input devices: the real trundo with
// TRUNDO_KEYBOARD=evdev reads FIFOs that stand in for the keyboards' device
// nodes, logind is our stand-in on a private system bus, and marker
// programs bound to the slots record what was launched.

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

std::string MakeFolder(const std::string& path)
{
    std::filesystem::create_directory(path);
    return path;
}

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
        bool listening = false;
        for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
            ASSERT_TRUE(m_session.Running().IsRunning()) << "trundo ended: " << Output();
            m_keyboard.Tap(KEY_F1);
            listening = m_session.WaitForLaunches(1, 500ms);
        }
        ASSERT_TRUE(listening) << "F1 on the keyboard never launched; trundo said: " << Output();
        // A tap interval: a press counts as new only at a pulse after one that saw every key up.
        std::this_thread::sleep_for(300ms);
        std::filesystem::remove(m_session.LogPath());
    }

    std::vector<std::string> LaunchesAfterSettling()
    {
        // A settle of six pulses: the fake keyboard's device has no sentinel key bound here.
        std::this_thread::sleep_for(600ms);
        return m_session.Launches();
    }

    std::string Output() const { return ReadFile(m_session.OutputPath()).value_or(""); }

    TrundoSession m_session;
    std::string m_folder = MakeFolder(m_session.Home().Root() + "/input");
    FifoKeyboard m_keyboard { m_folder, "event0" };
    std::unique_ptr<FakeLogin> m_login;
};

}

TEST_F(EvdevHotkeys, KeysLaunchTheirBindings)
{
    StartListening();
    m_keyboard.Tap(KEY_F3);
    ASSERT_TRUE(m_session.WaitForLaunches(1));
    // A tap interval: a press counts as new only at a pulse after one that saw every key up.
    std::this_thread::sleep_for(250ms);
    m_keyboard.Press(KEY_LEFTSHIFT);
    m_keyboard.Tap(KEY_F7);
    m_keyboard.Release(KEY_LEFTSHIFT);
    ASSERT_TRUE(m_session.WaitForLaunches(2));
    // A tap interval: a press counts as new only at a pulse after one that saw every key up.
    std::this_thread::sleep_for(250ms);
    m_keyboard.Press(KEY_RIGHTCTRL);
    m_keyboard.Tap(KEY_F12);
    m_keyboard.Release(KEY_RIGHTCTRL);
    ASSERT_TRUE(m_session.WaitForLaunches(3));
    EXPECT_EQ(LaunchesAfterSettling(), (Lines { "none-F3", "shift-F7", "ctrl-F12" }));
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
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F5" });
}

TEST_F(EvdevHotkeys, AltHeldBlocksTheKey)
{
    StartListening();
    m_keyboard.Press(KEY_LEFTALT);
    m_keyboard.Tap(KEY_F3);
    m_keyboard.Release(KEY_LEFTALT);
    EXPECT_EQ(LaunchesAfterSettling(), Lines {});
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
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "shift-F3" });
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
    // F3 went up with its keyboard, so the latch re-arms and F3 on the other
    // keyboard launches again.
    std::this_thread::sleep_for(250ms);
    m_keyboard.Tap(KEY_F3);
    ASSERT_TRUE(m_session.WaitForLaunches(2)) << "F3 stayed down after its keyboard went";
    EXPECT_EQ(LaunchesAfterSettling(), (Lines { "none-F3", "none-F3" }));
}

TEST_F(EvdevHotkeys, NothingLaunchesWhileTheScreenIsLockedNorFromAKeyHeldThroughTheUnlock)
{
    StartListening();
    m_login->SetLocked(true);
    // The lock reaches trundo over D-Bus, and nothing shows when it has: a settle.
    std::this_thread::sleep_for(300ms);
    m_keyboard.Tap(KEY_F3);
    m_keyboard.Press(KEY_F4);
    EXPECT_EQ(LaunchesAfterSettling(), Lines {}) << "keys typed on the lock screen launched";

    m_login->SetLocked(false);
    EXPECT_EQ(LaunchesAfterSettling(), Lines {}) << "F4, held since the lock screen, launched at the unlock";
    m_keyboard.Release(KEY_F4);
    // A tap interval: a press counts as new only at a pulse after one that saw every key up.
    std::this_thread::sleep_for(250ms);
    m_keyboard.Tap(KEY_F4);
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "F4 pressed after the unlock launched nothing";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F4" });
}

TEST_F(EvdevHotkeys, NothingLaunchesWhileAnotherSessionIsInFront)
{
    StartListening();
    m_login->SetActive(false);
    // The switch reaches trundo over D-Bus, and nothing shows when it has: a settle.
    std::this_thread::sleep_for(300ms);
    m_keyboard.Tap(KEY_F6);
    EXPECT_EQ(LaunchesAfterSettling(), Lines {}) << "keys typed in another session launched";
    m_login->SetActive(true);
    // The switch reaches trundo over D-Bus, and nothing shows when it has: a settle.
    std::this_thread::sleep_for(300ms);
    m_keyboard.Tap(KEY_F6);
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "F6 launched nothing once the session was back in front";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F6" });
}

TEST_F(EvdevHotkeys, LockedAtStartLaunchesNothingUntilUnlocked)
{
    m_login = std::make_unique<FakeLogin>(m_session.Home().Root(), FakeSessionState { .locked = true });
    StartTrundo(m_login->Address());
    ASSERT_TRUE(m_keyboard.Connect()) << Output();
    for (int tap = 0; tap < 5; ++tap) {
        m_keyboard.Tap(KEY_F2);
        // A tap interval: a press counts as new only at a pulse after one that saw every key up.
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(LaunchesAfterSettling(), Lines {});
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
    std::string folder = session.Home().Root() + "/input";
    std::filesystem::create_directory(folder);
    session.Start(TRUNDO_BINARY, { { "TRUNDO_KEYBOARD", "evdev" }, { "TRUNDO_TEST_INPUT_FOLDER", folder } });
    bool launched = false;
    for (int attempt = 0; attempt < 10 && !launched; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        launched = session.WaitForLaunches(1, 1s);
    }
    std::string output = ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(launched) << "F3 on the X server launched nothing: " << output;
    EXPECT_NE(output.find("found no keyboard to read in " + folder), std::string::npos) << output;
}
