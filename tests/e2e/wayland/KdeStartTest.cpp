// Starting trundo on a real headless KDE desktop, twice in a row on the same
// home, as autostart does at every login: the shortcuts register as
// "Trundo" and no settings window opens (KDE's portal opens System Settings
// at every BindShortcuts), and F3 launches after each start. The portal
// opens the window through xdg-open; a stand-in of the test's, first in the
// desktop's PATH, records what it was asked to open and hands it on to the
// real one.

#include "Files.h"
#include "KdeDesktop.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The processes of System Settings now running, by their command name.
int SettingsProcesses()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = ReadFile(entry.path().string() + "/comm").value_or("");
        if (name.rfind("systemsettings", 0) == 0)
            ++count;
    }
    return count;
}

}

TEST(KdeStart, TwoStartsOpenNoSettingsWindowAndTheKeysWorkAfterEach)
{
    if (auto missing = KdeDesktop::MissingPart())
        GTEST_SKIP() << "the Wayland tests need a KDE desktop, and " << *missing;
    if (!std::filesystem::exists("/usr/bin/systemsettings"))
        GTEST_SKIP() << "System Settings, which a start must not open, is not installed (tools/install-deps)";
    ASSERT_EQ(SettingsProcesses(), 0) << "System Settings runs already; the test could not tell";
    TrundoSession session(RuntimeDir::Set, Screen::None);
    std::string opened = session.Home().Root() + "/opened.log";
    std::string standIns = session.Home().Root() + "/stand-ins";
    std::filesystem::create_directory(standIns);
    WriteExecutable(standIns + "/xdg-open",
        "#!/bin/sh\necho \"$*\" >> '" + opened
            + "'\n[ -x /usr/bin/xdg-open ] && exec /usr/bin/xdg-open \"$@\"\nexit 0\n");
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (standIns + ":" + path).c_str(), 1);
    KdeDesktop desktop(session.Home().Root() + "/desktop");
    setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(desktop.Failure()) << *desktop.Failure();
    session.WriteSettings(SlotMarkers(session));
    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::filesystem::remove(session.LogPath());
        session.Start();
        // F3 is tapped until it launches: the shortcuts are bound, and the
        // portal has answered every call trundo made.
        bool launched = false;
        for (int attempt = 0; attempt < 20 && !launched; ++attempt) {
            ASSERT_TRUE(session.Running().IsRunning()) << output();
            ASSERT_FALSE(
                desktop.Keys({ "+" + std::to_string(evdev::kF3), "~30", "-" + std::to_string(evdev::kF3) })
                    .empty());
            launched = session.WaitForLaunches(1, 500ms);
        }
        ASSERT_TRUE(launched) << "F3 never launched\n" << output();
        EXPECT_EQ(session.Launches(), std::vector<std::string> { "none-F3" });
        session.Running().Stop();
    }
    // The desktop keeps the component under the session's token.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(session.Home().ConfigHome() + "/kglobalshortcutsrc").value_or("").find("[Trundo]")
            != std::string::npos;
    })) << ReadFile(session.Home().ConfigHome() + "/kglobalshortcutsrc").value_or("(no file)");
    // A window asked for during either start has had its process started by
    // now: the portal opens it before it answers.
    EXPECT_EQ(ReadFile(opened).value_or(""), "") << "a start asked the desktop to open its settings";
    EXPECT_EQ(SettingsProcesses(), 0) << "a start opened System Settings\n" << output();
    EXPECT_FALSE(desktop.HasWindow("Shortcuts — System Settings"));
}

// Earlier versions named their component "trundo"; the desktop keeps its
// keys for it though no program holds them. A start lets them go, and F3
// works under the new component.
TEST(KdeStart, KeysLeftWithTheEarlierComponentAreTakenOver)
{
    if (auto missing = KdeDesktop::MissingPart())
        GTEST_SKIP() << "the Wayland tests need a KDE desktop, and " << *missing;
    TrundoSession session(RuntimeDir::Set, Screen::None);
    WriteFile(session.Home().ConfigHome() + "/kglobalshortcutsrc",
        "[trundo]\n_k_friendly_name=trundo\nf3=F3,F3,Start the program bound to F3\n"
        "shift-f3=Shift+F3,Shift+F3,Start the program bound to Shift+F3\n");
    KdeDesktop desktop(session.Home().Root() + "/desktop");
    ASSERT_FALSE(desktop.Failure()) << *desktop.Failure();
    session.WriteSettings(SlotMarkers(session));
    session.Start();
    bool launched = false;
    for (int attempt = 0; attempt < 20 && !launched; ++attempt) {
        ASSERT_TRUE(session.Running().IsRunning());
        ASSERT_FALSE(
            desktop.Keys({ "+" + std::to_string(evdev::kF3), "~30", "-" + std::to_string(evdev::kF3) })
                .empty());
        launched = session.WaitForLaunches(1, 500ms);
    }
    EXPECT_TRUE(launched) << "F3 stayed with the earlier component\n"
                          << ReadFile(session.OutputPath()).value_or("");
}
