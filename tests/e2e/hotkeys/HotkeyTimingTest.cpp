// When a key counts: taps made while the application was blocked, taps one
// after the other inside one pulse, modifiers held before trundo started and
// keys that exist only for the moment of their tap. Marker programs bound to
// every slot show what each press really started.

#include "Files.h"
#include "ScreenPixels.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

class HotkeyTiming : public testing::Test {
protected:
    void BindEverySlot() { m_session.WriteSettings(SlotMarkers(m_session)); }

    // Starts trundo and waits until it reads the keyboard.
    void StartListening()
    {
        m_session.Start();
        ASSERT_TRUE(m_session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    }

    int Xdo(std::vector<std::string> args) { return m_session.X().Xdotool(args); }

    // A launch of F5 shows that pulses run again: whatever an earlier key
    // was going to start has started by then.
    Lines LaunchesUpToAnF5Tap(size_t before)
    {
        // A tap in the pulse that sees an earlier key's release is not seen:
        // F5 is tapped again until it launches.
        EXPECT_TRUE(m_session.TapUntil("F5", [&] {
            Lines launches = m_session.Launches();
            return launches.size() > before && launches.back() == "none-F5";
        })) << "F5 launched nothing";
        return m_session.Launches();
    }

    // Opens the window by a further copy, then the About box from it; the
    // About box's window id.
    std::string OpenAbout()
    {
        EXPECT_EQ(m_session.RunFurtherCopy(), 0);
        EXPECT_TRUE(m_session.WaitForConfigWindow());
        EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
        std::vector<std::string> before = m_session.X().FindWindows(".*");
        Xdo({ "mousemove", std::to_string(kAbout.x), std::to_string(kAbout.y), "click", "1" });
        std::string alert;
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& id : m_session.X().FindWindows(".*")) {
                if (std::find(before.begin(), before.end(), id) == before.end())
                    alert = id;
            }
            return !alert.empty();
        })) << "\"About\" showed no new window";
        return alert;
    }

    void CloseAbout(const std::string& alert)
    {
        Xdo({ "windowfocus", "--sync", alert, "key", "Escape" });
        EXPECT_TRUE(WaitUntil([&] {
            std::vector<std::string> windows = m_session.X().FindWindows(".*");
            return std::find(windows.begin(), windows.end(), alert) == windows.end();
        })) << "Escape did not close the About box";
    }

    TrundoSession m_session;
};

}

TEST_F(HotkeyTiming, AKeyTappedWhileTheAboutBoxIsOpenLaunchesNothingAfterItCloses)
{
    BindEverySlot();
    ASSERT_NO_FATAL_FAILURE(StartListening());
    std::string alert = OpenAbout();
    ASSERT_FALSE(alert.empty());
    Xdo({ "key", "F4" });
    // The 30 ms between the two taps is the case; then the box stays open
    // over three pulses, which is the case too: keys tapped while the About
    // box holds the loop (no sentinel can pass it).
    Xdo({ "key", "F6", "sleep", "0.03", "key", "F7" });
    std::this_thread::sleep_for(300ms);
    CloseAbout(alert);
    EXPECT_EQ(LaunchesUpToAnF5Tap(0), Lines { "none-F5" }) << "keys tapped under the About box launched";
}

TEST_F(HotkeyTiming, AKeyHeldThroughTheAboutBoxLaunchesOnceItCloses)
{
    BindEverySlot();
    ASSERT_NO_FATAL_FAILURE(StartListening());
    std::string alert = OpenAbout();
    ASSERT_FALSE(alert.empty());
    Xdo({ "keydown", "F4" });
    // The hold under test, while the About box is open.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_session.Launches().empty()) << "F4 launched while the About box was open";
    CloseAbout(alert);
    EXPECT_TRUE(m_session.WaitForLaunches(1)) << "F4, still down, launched nothing once the About box closed";
    Xdo({ "keyup", "F4" });
    EXPECT_EQ(m_session.Launches(), Lines { "none-F4" });
}

TEST_F(HotkeyTiming, TwoKeysTapped30MillisecondsApartNeverLaunchTheChord)
{
    BindEverySlot();
    ASSERT_NO_FATAL_FAILURE(StartListening());
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The 30 ms between the two taps is the case.
        Xdo({ "key", "F3", "sleep", "0.03", "key", "F4" });
        ASSERT_TRUE(m_session.WaitForLaunches(size_t(round))) << "F3 then F4 launched nothing";
        // A tap interval between rounds: long enough for a pulse that sees
        // every key up, which re-arms.
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(m_session.Launches(), Lines(6, "none-F3")) << "only the first of the two taps may count";
}

struct HeldAtStartCase {
    const char* modifier;
    const char* launched; // nullptr: F3 must launch nothing while it is held
};

class ModifierHeldAtStart : public HotkeyTiming, public testing::WithParamInterface<HeldAtStartCase> { };

TEST_P(ModifierHeldAtStart, CountsFromTheFirstPulse)
{
    BindEverySlot();
    ASSERT_EQ(Xdo({ "keydown", GetParam().modifier }), 0);
    ASSERT_NO_FATAL_FAILURE(StartListening());
    Xdo({ "key", "F3" });
    if (GetParam().launched) {
        ASSERT_TRUE(m_session.WaitForLaunches(1)) << "F3 under the held modifier launched nothing";
        EXPECT_EQ(m_session.Launches(), Lines { GetParam().launched });
    } else {
        // Released, the modifier lets a later tap launch: the earlier one was
        // blocked, not unseen. The hold under test: Alt stays down over F3's
        // tap for three pulses.
        std::this_thread::sleep_for(300ms);
        Xdo({ "keyup", GetParam().modifier });
        EXPECT_EQ(LaunchesUpToAnF5Tap(0), Lines { "none-F5" }) << "F3 launched with a blocking modifier held";
    }
    Xdo({ "keyup", GetParam().modifier });
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ModifierHeldAtStart,
    testing::Values(HeldAtStartCase { "Shift_L", "shift-F3" }, HeldAtStartCase { "Control_L", "ctrl-F3" },
        HeldAtStartCase { "Alt_L", nullptr }),
    [](const auto& row) { return std::string(row.param.modifier); });

TEST_F(HotkeyTiming, AKeyMissingFromTheKeymapLaunchesAtEveryTap)
{
    BindEverySlot();
    // xdotool then maps F12 on a spare key for the moment of each tap.
    Display* display = XOpenDisplay(m_session.X().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    KeyCode key = XKeysymToKeycode(display, XK_F12);
    ASSERT_NE(key, 0);
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(display, key, 1, &nothing, 1);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_NO_FATAL_FAILURE(StartListening());

    for (int tap = 1; tap <= 5; ++tap) {
        Xdo({ "key", "F12" });
        ASSERT_TRUE(m_session.WaitForLaunches(size_t(tap))) << "tap " << tap << " of F12 was missed";
        // The case's tap interval: every tap a person makes, a pulse with
        // every key up between two, must launch (so none is tapped again).
        std::this_thread::sleep_for(300ms);
    }
    Lines expected(5, "none-F12");
    expected.push_back("none-F5");
    EXPECT_EQ(LaunchesUpToAnF5Tap(5), expected);
}
