// The real trundo in each kind of session it may be started in: which line
// it says at start, its exit status where it cannot read a keyboard, and
// that a key it reads launches its binding. The input devices are FIFOs that
// stand in for the device nodes, with our logind stand-in on a private bus;
// the X server is the session's Xvfb, hidden where the row has none. The
// Wayland session with the portal has its own tests, on a headless desktop
// (tests/e2e/wayland).

#include "Counts.h"
#include "FakeLogin.h"
#include "FifoKeyboard.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <linux/input-event-codes.h>
#include <map>
#include <string>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Press: through "trundo --press", as the desktop's own shortcuts run it.
enum class Keys { X11, Devices, Press, None };

struct Row {
    const char* name;
    std::map<std::string, std::string> environment;
    // Where F3 is pressed; None: trundo must end at start.
    Keys keys;
    // The start-up line that says what is read, or why nothing can be.
    std::string line;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// No desktop of the machine running the tests lends its shortcuts either.
const std::map<std::string, std::string> kNoDisplay { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" },
    { "XDG_SESSION_TYPE", "tty" }, { "SWAYSOCK", "" }, { "XDG_CURRENT_DESKTOP", "" } };

std::map<std::string, std::string> With(
    std::map<std::string, std::string> environment, const std::map<std::string, std::string>& more)
{
    for (const auto& [name, value] : more)
        environment[name] = value;
    return environment;
}

class Sessions : public testing::TestWithParam<Row> { };

}

TEST_P(Sessions, StartSaysWhatItReadsAndAKeyLaunches)
{
    const Row& row = GetParam();
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    std::string folder = MakeInputFolder(session.Home().Root());
    FakeLogin login(session.Home().Root());
    std::map<std::string, std::string> environment = With(row.environment,
        { { "TRUNDO_TEST_INPUT_FOLDER", folder }, { "DBUS_SYSTEM_BUS_ADDRESS", login.Address() },
            // No portal can answer on a bus that is not there.
            { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + session.Home().Root() + "/no-bus" },
            { "XDG_VTNR", "" } });

    if (row.keys == Keys::None) {
        TrundoSession::Ended ended = session.RunCopy({ TRUNDO_BINARY }, environment);
        EXPECT_EQ(ended.status, 1) << ended.output;
        // One line, with the folder looked in, and where to read on.
        EXPECT_EQ(ended.output.rfind("trundo: " + row.line, 0), 0u) << ended.output;
        EXPECT_EQ(Count(ended.output, "\n"), 1u) << ended.output;
        EXPECT_NE(ended.output.find(folder + " (\"man trundo\" says where the keys can be read)\n"),
            std::string::npos)
            << ended.output;
        return;
    }

    std::unique_ptr<FifoKeyboard> keyboard;
    if (row.keys == Keys::Devices)
        keyboard = std::make_unique<FifoKeyboard>(folder, "event0");
    session.Start(TRUNDO_BINARY, environment);
    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    if (keyboard) {
        ASSERT_TRUE(keyboard->Connect()) << "trundo never opened the keyboard; it said:\n" << output();
    }
    if (row.keys == Keys::Press) {
        ASSERT_TRUE(session.WaitUntilListening(10s)) << output();
    }
    // Keys pressed before trundo reads the keyboard (and, on the devices,
    // before logind has answered) are not seen: F3 is tapped until it
    // launches.
    auto launched = [&] { return !session.Launches().empty() || !session.Running().IsRunning(); };
    if (keyboard)
        keyboard->TapUntil(KEY_F3, launched);
    else if (row.keys == Keys::Press)
        WaitUntil(
            [&] {
                // As the desktop's shortcut would, on each press of F3.
                session.RunCopy({ TRUNDO_BINARY, "--press", "F3" }, environment);
                return WaitUntil(launched, 1s);
            },
            10s);
    else
        session.TapUntil("F3", launched, 1s);
    ASSERT_TRUE(session.Running().IsRunning()) << "trundo ended; it said:\n" << output();
    EXPECT_TRUE(launched()) << "F3 launched nothing; trundo said:\n" << output();
    EXPECT_EQ(Count(output(), "reading the keys through"), 1u) << output();
    EXPECT_EQ(Count(output(), row.line), 1u) << "\"" << row.line << "\" not said once in:\n" << output();
}

INSTANTIATE_TEST_SUITE_P(Table, Sessions,
    testing::Values(
        Row { "X11", {}, Keys::X11, "reading the keys through the X server (XInput 2) (an X11 session)" },
        Row { "ConsoleForcedEvdev", With(kNoDisplay, { { "TRUNDO_KEYBOARD", "evdev" } }), Keys::Devices,
            "reading the keys through the keyboards' input devices (TRUNDO_KEYBOARD=evdev)" },
        Row { "Console", kNoDisplay, Keys::Devices,
            "reading the keys through the keyboards' input devices (no X display)" },
        Row { "WaylandWithoutXWaylandNorPortal",
            With(kNoDisplay, { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" } }),
            Keys::Devices,
            "reading the keys through the keyboards' input devices (a Wayland session without the "
            "GlobalShortcuts portal)" },
        Row { "NothingReadable", kNoDisplay, Keys::None,
            "no display to read the keyboard from: DISPLAY is not set; found no keyboard to read in " },
        Row { "WaylandWithNothingReadableTakesTheDesktopsShortcuts",
            With(kNoDisplay, { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" } }),
            Keys::Press,
            "reading the keys through the desktop's own shortcuts (a Wayland session without the "
            "GlobalShortcuts "
            "portal): no key works until the desktop's configuration runs \"trundo --press KEY\" for it, as "
            "\"man trundo\" shows\n" }),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });
