// How the real trundo picks its keyboard at start, seen from outside: which
// line it writes on stderr, and that the keys it then reads launch. The X
// server is the session's Xvfb; a Wayland session without the portal is
// one with WAYLAND_DISPLAY set and a session bus that has no portal (here a
// bus address where nothing listens).

#include "Counts.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    // Texts stderr must hold, each once.
    std::vector<std::string> lines;
    // Whether keys typed under the X server launch; a desktop that runs the
    // keys itself gets them from "trundo --press" instead.
    bool xKeysLaunch = true;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class KeyboardChoiceAtStart : public testing::TestWithParam<Case> { };

}

TEST_P(KeyboardChoiceAtStart, SaysWhichKeyboardItReadsAndItsKeysLaunch)
{
    TrundoSession session;
    // No desktop of the machine running the tests lends its shortcuts.
    unsetenv("SWAYSOCK");
    unsetenv("XDG_CURRENT_DESKTOP");
    for (const auto& [name, value] : GetParam().environment)
        setenv(name.c_str(), value.c_str(), 1);
    // No portal can answer on a bus that is not there.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + session.Home().Root() + "/no-bus").c_str(), 1);
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    session.Start();

    auto output = [&session] { return ReadFile(session.OutputPath()).value_or(""); };
    if (GetParam().xKeysLaunch) {
        // Keys pressed before trundo reads the keyboard are not seen: F3 is
        // tapped until it launches.
        bool launched = false;
        for (int attempt = 0; attempt < 10 && !launched; ++attempt) {
            session.X().Xdotool({ "key", "F3" });
            launched = session.WaitForLaunches(1, 1s);
        }
        EXPECT_TRUE(launched) << "F3 launched nothing; trundo said:\n" << output();
    } else {
        ASSERT_TRUE(session.WaitUntilListening(10s)) << output();
        // What the desktop's own shortcut would run: the press reaches the
        // running copy, which launches F3's binding.
        TrundoSession::Ended pressed = session.RunCopy({ TRUNDO_BINARY, "--press", "F3" });
        EXPECT_EQ(pressed.status, 0) << pressed.output;
        EXPECT_TRUE(session.WaitForLaunches(1, 5s)) << "the press launched nothing; trundo said:\n"
                                                    << output();
        // The one line at start is all it says.
        EXPECT_EQ(Count(output(), "\n"), 1u) << output();
    }
    EXPECT_EQ(Count(output(), "reading the keys through"), 1u) << output();
    for (const std::string& line : GetParam().lines)
        EXPECT_EQ(Count(output(), line), 1u) << "\"" << line << "\" not said once in:\n" << output();
    for (const char* name : { "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "TRUNDO_KEYBOARD",
             "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK", "XDG_CURRENT_DESKTOP" })
        unsetenv(name);
}

INSTANTIATE_TEST_SUITE_P(Sessions, KeyboardChoiceAtStart,
    testing::Values(
        Case { "X11", {}, { "reading the keys through the X server (XInput 2) (an X11 session)" } },
        Case { "WaylandWithoutPortal",
            { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" } },
            { "trundo: reading the keys through the desktop's own shortcuts (a Wayland session without the "
              "GlobalShortcuts portal): no key works until the desktop's configuration runs \"trundo --press "
              "KEY\" for it, as \"man trundo\" shows\n" },
            false },
        Case { "UnknownForcedValue", { { "TRUNDO_KEYBOARD", "evdevv" } },
            { "TRUNDO_KEYBOARD=evdevv is not one of x11, portal, evdev, desktop; choosing as in any session",
                "(an X11 session)" } },
        Case { "ForcedX11InWayland",
            { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" },
                { "TRUNDO_KEYBOARD", "x11" } },
            { "(TRUNDO_KEYBOARD=x11)" } }),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });
