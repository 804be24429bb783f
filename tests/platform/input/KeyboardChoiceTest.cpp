// Which backend start-up picks for each kind of session, what it says on
// stderr, and that it asks the session bus only where the answer matters.

#include "input/KeyboardChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Rows fill these members by position, so their order is part of the table's format. The members
// with defaults come last so that a row can stop early: "X11Session" ends after its lines and
// thereby expects neither the input devices nor the desktop to be asked.
struct Case {
    const char* name;
    const char* sessionType;
    const char* waylandDisplay;
    std::optional<std::string> forced;
    bool portalOffered;
    KeyboardKind expected;
    // Compared as an exact count, one question or none. It is true for a Wayland session whose
    // backend is not forced, and also where a forced value is given up and the usual choice runs
    // after all.
    bool probeAsked;
    // Texts the lines must hold, one per line, in order.
    std::vector<std::string> lines;
    // Whether a keyboard's input device can be read, and the line the probe
    // gives when not.
    bool evdevReadable = false;
    // The fake probe hands this text over whatever it answers. Where evdev was forced, rows expect
    // it as a message of its own, ahead of the one that names TRUNDO_KEYBOARD.
    const char* evdevWhy = "";
    // True in two situations: evdev is forced, or a Wayland session turns out to have no portal.
    // Opening the devices in other sessions fails the row.
    bool evdevAsked = false;
    // What the desktop keyboard's probe answers (the desktop whose shortcuts
    // Trundo sets, else why not), and whether it is asked.
    const char* desktop = "";
    // When given, it is expected inside the parentheses of the last line, after a semicolon, as in
    // "portal; GNOME's shortcuts cannot be set: no schema): no key works until".
    const char* desktopWhy = "";
    bool desktopAsked = false;
};

// Serves both as the fake probe's answer and as the expected text, so a row can check that the
// reason reaches the user unchanged.
constexpr const char* kCannotRead = "may not read the keyboards";
// Looked for as one unbroken piece, so a row using it also shows that nothing, such as a reason
// about the devices, was put between "portal" and "no key works".
constexpr const char* kNoKeyWorks
    = "the desktop's own shortcuts (a Wayland session without the GlobalShortcuts "
      "portal): no key works until the desktop's configuration runs \"trundo --press "
      "KEY\" for it, as \"man trundo\" shows";

// A row's name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The rows with evdev forced but unreadable expect several lines: in X11 the probe's
// reason, then the refusal of the forced value, then the backend chosen instead.
const Case g_cases[] = {
    { "X11Session", "x11", "", std::nullopt, true, KeyboardKind::X11, false,
        { "X server (XInput 2) (an X11" } },
    { "NoSessionTypeNoWayland", "", "", std::nullopt, true, KeyboardKind::X11, false, { "an X11 session" } },
    { "X11SessionWithStrayWaylandDisplay", "x11", "wayland-0", std::nullopt, true, KeyboardKind::X11, false,
        { "an X11 session" } },
    { "WaylandWithPortal", "wayland", "wayland-0", std::nullopt, true, KeyboardKind::Portal, true,
        { "GlobalShortcuts portal (a Wayland session)" } },
    { "WaylandDisplayWithoutSessionType", "", "wayland-1", std::nullopt, true, KeyboardKind::Portal, true,
        { "GlobalShortcuts portal" } },
    { "WaylandWithoutPortal", "wayland", "wayland-0", std::nullopt, false, KeyboardKind::Desktop, true,
        { kNoKeyWorks }, false, "", true, "", "", true },
    { "WaylandWithoutPortalWithAKeyboardToRead", "wayland", "wayland-0", std::nullopt, false,
        KeyboardKind::Evdev, true, { "input devices (a Wayland session without the GlobalShortcuts portal)" },
        true, "", true },
    { "WaylandWithoutPortalNorAKeyboardToReadSaysNothingOfTheDevices", "wayland", "wayland-0", std::nullopt,
        false, KeyboardKind::Desktop, true, { kNoKeyWorks }, false, kCannotRead, true, "", "", true },
    { "SwayWithoutAKeyboardToRead", "wayland", "wayland-0", std::nullopt, false, KeyboardKind::Desktop, true,
        { "through sway's own shortcuts, which Trundo sets to run \"trundo --press KEY\" for each bound key "
          "(a "
          "Wayland session without the GlobalShortcuts portal): they work whichever window has the focus" },
        false, kCannotRead, true, "sway", "", true },
    { "DesktopWhoseShortcutsCannotBeSet", "wayland", "wayland-0", std::nullopt, false, KeyboardKind::Desktop,
        true, { "portal; GNOME's shortcuts cannot be set: no schema): no key works until" }, false, "", true,
        "", "GNOME's shortcuts cannot be set: no schema", true },
    { "ForcedDesktopInX11", "x11", "", "desktop", true, KeyboardKind::Desktop, false,
        { "sway's own shortcuts, which Trundo sets to run \"trundo --press KEY\" for each bound key "
          "(TRUNDO_KEYBOARD=desktop)" },
        false, "", false, "sway", "", true },
    { "ForcedDesktopWithoutShortcutsToSet", "x11", "", "desktop", true, KeyboardKind::Desktop, false,
        { "desktop's own shortcuts (TRUNDO_KEYBOARD=desktop): no key works until" }, false, "", false, "", "",
        true },
    { "ForcedX11InWaylandStillReadsXWayland", "wayland", "wayland-0", "x11", false, KeyboardKind::X11, false,
        { "X server (XInput 2) (TRUNDO_KEYBOARD=x11)" } },
    { "ForcedEvdevInX11", "x11", "", "evdev", true, KeyboardKind::Evdev, false,
        { "input devices (TRUNDO_KEYBOARD=evdev)" }, true, "", true },
    { "ForcedEvdevWithoutAKeyboardInX11", "x11", "", "evdev", true, KeyboardKind::X11, false,
        { kCannotRead, "TRUNDO_KEYBOARD=evdev, but no keyboard can be read", "an X11 session" }, false,
        kCannotRead, true },
    { "ForcedEvdevWithoutAKeyboardInWaylandWithPortal", "wayland", "wayland-0", "evdev", true,
        KeyboardKind::Portal, true, { kCannotRead, "TRUNDO_KEYBOARD=evdev, but", "a Wayland session" }, false,
        kCannotRead, true },
    { "ForcedEvdevWithoutAKeyboardAsksOnce", "wayland", "wayland-0", "evdev", false, KeyboardKind::Desktop,
        true, { "TRUNDO_KEYBOARD=evdev, but", kNoKeyWorks }, false, kCannotRead, true, "", "", true },
    { "ForcedX11InWayland", "wayland", "wayland-0", "x11", true, KeyboardKind::X11, false,
        { "X server (XInput 2) (TRUNDO_KEYBOARD=x11)" } },
    { "ForcedPortalInX11", "x11", "", "portal", false, KeyboardKind::Portal, false,
        { "GlobalShortcuts portal (TRUNDO_KEYBOARD=portal)" } },
    { "UnknownForcedValueInX11", "x11", "", "wayland", true, KeyboardKind::X11, false,
        { "TRUNDO_KEYBOARD=wayland is not one of x11, portal", "an X11 session" } },
    { "UnknownForcedValueInWayland", "wayland", "wayland-0", "X11", true, KeyboardKind::Portal, true,
        { "TRUNDO_KEYBOARD=X11 is not one of", "a Wayland session" } },
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside Case. Without
// it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class KeyboardChoiceCases : public testing::TestWithParam<Case> { };

}

// Runs once for each row, with fake probes that count their calls. The choice thus depends on the
// row alone and not on the machine running the test.
TEST_P(KeyboardChoiceCases, PicksTheBackendAndSaysWhich)
{
    const Case& c = GetParam();
    int probes = 0;
    int evdevProbes = 0;
    int desktopProbes = 0;
    // The probes are given by position. The third stays empty here, and rows are still expected to
    // choose X11, so the choice must cope with a probe that was not supplied.
    KeyboardProbes probe { [&] {
                              ++probes;
                              return c.portalOffered;
                          },
        [&](std::string* why) {
            ++evdevProbes;
            *why = c.evdevWhy;
            return c.evdevReadable;
        },
        {},
        [&](std::string* why) {
            ++desktopProbes;
            *why = c.desktopWhy;
            return std::string(c.desktop);
        } };
    KeyboardChoice choice = ChooseKeyboard({ c.sessionType, c.waylandDisplay, c.forced }, probe);

    EXPECT_EQ(choice.kind, c.expected);
    // An exact count catches both a needless question and a repeated one; a result that is merely
    // right would hide either.
    EXPECT_EQ(probes, c.probeAsked ? 1 : 0);
    // The row "ForcedEvdevWithoutAKeyboardAsksOnce" depends on this: evdev is tried because it was
    // forced, and would come up again once the portal is missing, yet the count must stay 1.
    EXPECT_EQ(evdevProbes, c.evdevAsked ? 1 : 0) << "how often the input devices were opened";
    EXPECT_EQ(desktopProbes, c.desktopAsked ? 1 : 0) << "how often the desktop's shortcuts were looked for";
    // Stops the test on a mismatch, since the loop below indexes both lists together. Each row
    // here has at least one line, so passing this also makes the later call to back() valid.
    ASSERT_EQ(choice.messages.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_NE(choice.messages[i].find(c.lines[i]), std::string::npos)
            << "line " << i << " \"" << choice.messages[i] << "\" lacks \"" << c.lines[i] << "\"";
    // Holds for each row, whatever came before: notes about a refused TRUNDO_KEYBOARD precede this
    // line and do not replace it.
    EXPECT_NE(choice.messages.back().find("reading the keys through"), std::string::npos)
        << "the last line says which backend runs";
}

// The last argument names each run after its row instead of its index, giving names that end in,
// for example, "/WaylandWithPortal", which can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Sessions, KeyboardChoiceCases, testing::ValuesIn(g_cases),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

namespace {

// Sessions whose X display cannot be read: the console, a Wayland session
// without XWayland, a forced X11 backend without a server.
struct WithoutXCase {
    const char* name;
    const char* sessionType;
    const char* waylandDisplay;
    std::optional<std::string> forced;
    bool portalOffered;
    bool evdevReadable;
    // The backend chosen, or nullopt when nothing can be read.
    std::optional<KeyboardKind> expected;
    // Texts the lines must hold, in order; then, with nothing readable, the
    // text of the line that says why.
    std::vector<std::string> lines;
    // Looked at only when expected is nullopt, so rows that choose a backend leave it out.
    const char* unreadable = "";
};

// The fake display probe's reason. It must fit inside a longer line too: with x11 forced, the
// message reads "TRUNDO_KEYBOARD=x11, but", then this text, then "; choosing as in any session".
constexpr const char* kNoDisplay = "no display to read the keyboard from: DISPLAY is not set";
// When neither the display nor the devices can be read, the two reasons are expected on one line,
// the display's first, joined by "; ".
constexpr const char* kNoDevice = "found no keyboard to read in /dev/input";

// A row may expect no messages at all: "ConsoleWithNothingToRead" has an empty list, because its
// only news is the text in unreadable. With evdev forced, the same console expects one message
// about the refused value as well.
const WithoutXCase g_withoutX[] = {
    { "ConsoleForcedEvdev", "tty", "", "evdev", false, true, KeyboardKind::Evdev,
        { "input devices (TRUNDO_KEYBOARD=evdev)" } },
    { "ConsoleChoosesTheInputDevices", "tty", "", std::nullopt, false, true, KeyboardKind::Evdev,
        { "input devices (no X display)" } },
    { "ConsoleWithNothingToRead", "tty", "", std::nullopt, false, false, std::nullopt, {},
        "no display to read the keyboard from: DISPLAY is not set; found no keyboard to read in /dev/input" },
    { "ConsoleForcedEvdevWithNothingToRead", "", "", "evdev", false, false, std::nullopt,
        { "TRUNDO_KEYBOARD=evdev, but no keyboard can be read; choosing as in any session" },
        "no display to read the keyboard from: DISPLAY is not set; found no keyboard" },
    { "WaylandWithoutXWaylandNorPortal", "wayland", "wayland-0", std::nullopt, false, true,
        KeyboardKind::Evdev, { "input devices (a Wayland session without the GlobalShortcuts portal)" } },
    { "WaylandWithoutXNorPortalNorDevicesHasTheDesktopsShortcuts", "wayland", "wayland-0", std::nullopt,
        false, false, KeyboardKind::Desktop, { "the desktop's own shortcuts" } },
    { "WaylandWithPortalAsksNoDisplay", "wayland", "wayland-0", std::nullopt, true, false,
        KeyboardKind::Portal, { "GlobalShortcuts portal (a Wayland session)" } },
    { "ForcedX11WithoutADisplay", "tty", "", "x11", false, true, KeyboardKind::Evdev,
        { "TRUNDO_KEYBOARD=x11, but no display to read the keyboard from: DISPLAY is not set; choosing as in "
          "any "
          "session",
            "input devices (no X display)" } },
};

void PrintTo(const WithoutXCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyboardChoiceWithoutX : public testing::TestWithParam<WithoutXCase> { };

}

// The display probe fails in each run, so a row's outcome rests on the session, the portal and the
// input devices.
TEST_P(KeyboardChoiceWithoutX, PicksWhatCanBeReadOrSaysWhyNothingCan)
{
    const WithoutXCase& c = GetParam();
    int xProbes = 0;
    int evdevProbes = 0;
    // Filled by member name, which leaves the desktop's probe unset. The row with neither portal
    // nor devices still expects the desktop's shortcuts, so that choice must not need the probe.
    KeyboardProbes probe;
    probe.portalOffered = [&] { return c.portalOffered; };
    probe.evdevReadable = [&](std::string* why) {
        ++evdevProbes;
        // The reason is written only on failure, unlike in the test above, where the text is
        // assigned each time.
        if (!c.evdevReadable)
            *why = kNoDevice;
        return c.evdevReadable;
    };
    probe.xReadable = [&](std::string* why) {
        ++xProbes;
        *why = kNoDisplay;
        return false;
    };
    KeyboardChoice choice = ChooseKeyboard({ c.sessionType, c.waylandDisplay, c.forced }, probe);

    // An upper limit and not an exact count, as the rows do not say which probes are needed. It
    // matters most for a forced backend that fails, where the usual choice could ask the same
    // question again.
    EXPECT_LE(xProbes, 1) << "the display was probed more than once";
    EXPECT_LE(evdevProbes, 1) << "the input devices were opened more than once";
    if (c.portalOffered) {
        EXPECT_EQ(xProbes, 0) << "the portal's session asked the display";
    }
    // The loop below indexes both lists, so their sizes must agree first. Both may be empty here,
    // which is why this test never takes the last message.
    ASSERT_EQ(choice.messages.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_NE(choice.messages[i].find(c.lines[i]), std::string::npos)
            << "line " << i << " \"" << choice.messages[i] << "\" lacks \"" << c.lines[i] << "\"";
    // A result is either a backend or a reason: kind is compared only when unreadable is empty,
    // and is not looked at otherwise.
    if (c.expected) {
        EXPECT_EQ(choice.unreadable, std::nullopt);
        EXPECT_EQ(choice.kind, *c.expected);
    } else {
        // Has to stop the test, because the next two checks read through the optional.
        ASSERT_TRUE(choice.unreadable) << "nothing readable, yet a backend was chosen";
        EXPECT_NE(choice.unreadable->find(c.unreadable), std::string::npos) << *choice.unreadable;
        EXPECT_EQ(choice.unreadable->find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, KeyboardChoiceWithoutX, testing::ValuesIn(g_withoutX),
    [](const testing::TestParamInfo<WithoutXCase>& row) { return std::string(row.param.name); });

// Checks the step before the choice, from environment variables to SessionFacts. It uses only
// EXPECT checks, so a failure does not skip the clean-up at the end.
TEST(KeyboardChoice, ReadsTheSessionFromTheEnvironment)
{
    // The final 1 replaces a value that the session running the tests may already have set.
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    setenv("TRUNDO_KEYBOARD", "portal", 1);
    SessionFacts facts = CurrentSessionFacts();
    EXPECT_EQ(facts.sessionType, "wayland");
    EXPECT_EQ(facts.waylandDisplay, "wayland-7");
    EXPECT_EQ(facts.forced, std::optional<std::string>("portal"));

    // An empty value forces nothing.
    setenv("TRUNDO_KEYBOARD", "", 1);
    // Removed and not merely emptied, to check that a missing variable is read as an empty string.
    unsetenv("WAYLAND_DISPLAY");
    facts = CurrentSessionFacts();
    EXPECT_EQ(facts.waylandDisplay, "");
    EXPECT_EQ(facts.forced, std::nullopt);
    // The environment belongs to the whole process, so values left here would reach tests that run
    // later in it.
    unsetenv("XDG_SESSION_TYPE");
    unsetenv("TRUNDO_KEYBOARD");
}
