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
    for (const auto& [name, value] : GetParam().environment)
        setenv(name.c_str(), value.c_str(), 1);
    // No portal can answer on a bus that is not there.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + session.Home().Root() + "/no-bus").c_str(), 1);
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    session.Start();

    // Keys pressed before trundo reads the keyboard are not seen: F3 is
    // tapped until it launches.
    bool launched = false;
    for (int attempt = 0; attempt < 10 && !launched; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        launched = session.WaitForLaunches(1, 1s);
    }
    std::string output = ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(launched) << "F3 launched nothing; trundo said:\n" << output;
    EXPECT_EQ(Count(output, "reading the keys through"), 1u) << output;
    for (const std::string& line : GetParam().lines)
        EXPECT_EQ(Count(output, line), 1u) << "\"" << line << "\" not said once in:\n" << output;
    for (const char* name :
        { "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "TRUNDO_KEYBOARD", "DBUS_SESSION_BUS_ADDRESS" })
        unsetenv(name);
}

INSTANTIATE_TEST_SUITE_P(Sessions, KeyboardChoiceAtStart,
    testing::Values(
        Case { "X11", {}, { "reading the keys through the X server (XInput 2) (an X11 session)" } },
        Case { "WaylandWithoutPortal",
            { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" } },
            { "this Wayland session offers no GlobalShortcuts portal, so the keys are seen only while an X11 "
              "window has the focus",
                "reading the keys through the X server (XInput 2) (XWayland)" } },
        Case { "UnknownForcedValue", { { "TRUNDO_KEYBOARD", "evdevv" } },
            { "TRUNDO_KEYBOARD=evdevv is not one of x11, portal, evdev; choosing as in any session",
                "(an X11 session)" } },
        Case { "ForcedX11InWayland",
            { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" },
                { "TRUNDO_KEYBOARD", "x11" } },
            { "(TRUNDO_KEYBOARD=x11)" } }),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });
