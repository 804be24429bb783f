// Hotkeys in a Wayland session: the real trundo on a real headless KDE
// desktop, reading the keys through the desktop's GlobalShortcuts portal.
// Keys are pressed through the compositor, as a keyboard would, and marker
// programs bound to every slot record what each press started.

#include "Counts.h"
#include "Files.h"
#include "KdeDesktop.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;
using Steps = std::vector<std::string>;

std::string Down(int code)
{
    return "+" + std::to_string(code);
}
std::string Up(int code)
{
    return "-" + std::to_string(code);
}
std::string Wait(int milliseconds)
{
    return "~" + std::to_string(milliseconds);
}

// A key tapped with modifiers held around it.
Steps Tap(std::vector<int> modifiers, int key, int heldMilliseconds = 30)
{
    Steps steps;
    for (int modifier : modifiers)
        steps.push_back(Down(modifier));
    steps.push_back(Down(key));
    steps.push_back(Wait(heldMilliseconds));
    steps.push_back(Up(key));
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        steps.push_back(Up(*modifier));
    return steps;
}

class PortalHotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = KdeDesktop::MissingPart())
            GTEST_SKIP() << "the Wayland tests need a KDE desktop, and " << *missing;
        m_session = std::make_unique<TrundoSession>(RuntimeDir::Set, Screen::None);
        // KWin keeps Ctrl+F3 for itself (the third virtual desktop); a user
        // frees it in the desktop's shortcut settings, which write this.
        WriteFile(m_session->Home().ConfigHome() + "/kglobalshortcutsrc",
            "[kwin]\nSwitch to Desktop 3=none,Ctrl+F3,Switch to Desktop 3\n");
        m_desktop = std::make_unique<KdeDesktop>(m_session->Home().Root() + "/desktop");
        ASSERT_FALSE(m_desktop->Failure()) << *m_desktop->Failure();

        m_session->WriteSettings(SlotMarkers(*m_session));
        m_session->Start();
        // Trundo binds its shortcuts a moment after it starts: F1 is tapped
        // until it launches, then its launches are forgotten.
        ASSERT_TRUE(WaitUntilListening()) << "trundo never started F1's program\n" << Output();
        std::filesystem::remove(m_session->LogPath());
    }

    bool WaitUntilListening()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!m_session->Running().IsRunning())
                return false;
            Press(Tap({}, evdev::kF1));
            if (m_session->WaitForLaunches(1, 500ms)) {
                // The latch re-arms at a pulse that sees every key up.
                std::this_thread::sleep_for(300ms);
                return true;
            }
        }
        return false;
    }

    void Press(const Steps& steps)
    {
        ASSERT_FALSE(m_desktop->Keys(steps).empty()) << "the compositor took no keys";
    }

    // What was launched after a quiet period long enough for a few pulses.
    Lines LaunchesAfterSettling()
    {
        // The portal's keys reach no X server, so no sentinel key can be pressed after them: a settle of six
        // pulses.
        std::this_thread::sleep_for(600ms);
        return m_session->Launches();
    }

    std::string Output() const { return ReadFile(m_session->OutputPath()).value_or(""); }

    std::unique_ptr<TrundoSession> m_session;
    std::unique_ptr<KdeDesktop> m_desktop;
};

}

TEST_F(PortalHotkeys, SaysOnceThatThePortalReadsTheKeys)
{
    EXPECT_EQ(Count(Output(), "reading the keys through"), 1u) << Output();
    EXPECT_EQ(Count(Output(), "reading the keys through the desktop's GlobalShortcuts portal"), 1u)
        << Output();
}

TEST_F(PortalHotkeys, EachGroupLaunchesItsBindingOnce)
{
    struct Row {
        const char* name;
        std::vector<int> modifiers;
        const char* launched;
    };
    const Row rows[] = {
        { "F3", {}, "none-F3" },
        { "Shift+F3", { evdev::kLeftShift }, "shift-F3" },
        { "Ctrl+F3", { evdev::kLeftCtrl }, "ctrl-F3" },
        // The scan tests Shift before Ctrl.
        { "Shift+Ctrl+F3", { evdev::kLeftShift, evdev::kLeftCtrl }, "shift-F3" },
    };
    for (const Row& row : rows) {
        std::filesystem::remove(m_session->LogPath());
        Press(Tap(row.modifiers, evdev::kF3));
        EXPECT_TRUE(m_session->WaitForLaunches(1)) << row.name << " launched nothing";
        EXPECT_EQ(LaunchesAfterSettling(), Lines { row.launched }) << row.name;
    }
}

TEST_F(PortalHotkeys, AltF3LaunchesNothing)
{
    Press(Tap({ evdev::kLeftAlt }, evdev::kF3));
    // F3 after it proves the quiet period was long enough to see a launch.
    Press(Tap({}, evdev::kF3));
    ASSERT_TRUE(m_session->WaitForLaunches(1)) << "F3 launched nothing";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" });
}

TEST_F(PortalHotkeys, ShortTapAndLongHoldLaunchOnceEach)
{
    Press(Tap({}, evdev::kF3, 20));
    ASSERT_TRUE(m_session->WaitForLaunches(1)) << "a 20 ms tap launched nothing";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" });

    // Held, the desktop repeats Activated about every 40 ms.
    Press(Tap({}, evdev::kF3, 2000));
    ASSERT_TRUE(m_session->WaitForLaunches(2)) << "F3 held for two seconds launched nothing";
    EXPECT_EQ(LaunchesAfterSettling(), (Lines { "none-F3", "none-F3" }));
}

TEST_F(PortalHotkeys, FurtherCopyOpensTheWindowThroughXWaylandAndUseAppliesAtOnce)
{
    EXPECT_EQ(m_session->RunFurtherCopy(10s), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_desktop->HasWindow(kWindowTitle); }, 10s))
        << "no configuration window on XWayland\n"
        << Output();
    // Let the desktop place the window, and the window draw and take input,
    // before the first click.
    std::this_thread::sleep_for(500ms);
    auto window = m_desktop->WindowGeometry(kWindowTitle);
    ASSERT_TRUE(window);
    std::string edited = m_session->Marker("edited");
    // The screen points of WindowPoints.h are for a window at (50, 50); each
    // click is given a moment to be taken, as a person's would.
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Process process(args, { { "DISPLAY", m_desktop->XDisplay() } });
        auto status = process.Wait(20s);
        // The desktop passes xdotool's keys on after xdotool ends; nothing tells when: a settle.
        std::this_thread::sleep_for(100ms);
        return status && *status == 0;
    };
    auto click = [&](Point point) {
        return Steps { "mousemove", std::to_string(window->x + point.x - 50),
            std::to_string(window->y + point.y - 50), "mousedown", "1", "mouseup", "1" };
    };
    // The pop-ups of a fresh window stand at None and F1: F1's program is
    // replaced by typing the new path and pressing Add, then Use.
    Steps typing = click(kField);
    typing.insert(typing.end(), { "key", "ctrl+a", "BackSpace", "type", "--delay", "2", edited });
    ASSERT_TRUE(xdotool(typing));
    ASSERT_TRUE(xdotool(click(kAdd)));
    ASSERT_TRUE(xdotool(click(kUse)));
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->HasWindow(kWindowTitle); }, 5s))
        << "Use did not close the window";

    Press(Tap({}, evdev::kF1));
    ASSERT_TRUE(m_session->WaitForLaunches(1)) << "F1 launched nothing after Use";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "edited" });
    // Use does not write the settings file.
    EXPECT_EQ(ReadFile(m_session->Home().SettingsPath()).value_or("").find(edited), std::string::npos);
}

TEST_F(PortalHotkeys, SurvivesThePortalStoppingAndBindsAgainWhenItReturns)
{
    ASSERT_TRUE(m_desktop->StopPortal()) << "the portal did not stop";
    ASSERT_TRUE(WaitUntil([&] { return Count(Output(), "portal has gone away") == 1; }))
        << "trundo did not say the portal went away\n"
        << Output();
    Press(Tap({}, evdev::kF3));
    EXPECT_EQ(LaunchesAfterSettling(), Lines {}) << "without the portal the keys do nothing";
    EXPECT_TRUE(m_session->Running().IsRunning()) << "trundo ended with the portal";

    // Its window still opens.
    EXPECT_EQ(m_session->RunFurtherCopy(10s), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_desktop->HasWindow(kWindowTitle); }, 10s))
        << "no configuration window while the portal is away\n"
        << Output();

    ASSERT_TRUE(m_desktop->StartPortal()) << "the portal did not start again";
    ASSERT_TRUE(WaitUntil([&] { return Count(Output(), "keys are bound again") == 1; }, 15s))
        << "trundo did not bind again\n"
        << Output();
    Press(Tap({}, evdev::kF3));
    ASSERT_TRUE(m_session->WaitForLaunches(1)) << "F3 launched nothing after the portal came back";
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" });
    EXPECT_EQ(Count(Output(), "portal has gone away"), 1u) << Output();
}
