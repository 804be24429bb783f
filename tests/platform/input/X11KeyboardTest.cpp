// The keyboard read from a real X server: each test has its own Xvfb, and
// xdotool presses the keys between two reads, as a person would between two
// pulses.

#include "input/X11Keyboard.h"
#include "KeyStates.h"

#include <TempHome.h>
#include <Wait.h>
#include <Xvfb.h>

// Before Xlib, whose None macro breaks GoogleTest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The same value as the F3 row of g_codeCases; the two must change together.
constexpr uint8 kF3Code = 0x04;

// Asks for one key and ignores the others, for the tests in which a held or tapped modifier may
// add its own code to the record. Where nothing else may be down, the tests compare the whole set
// of Codes instead.
bool IsDown(const key_info& info, int code)
{
    return Codes(info).count(code) != 0;
}

class X11KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first read opens the connection; every later one reports what
        // happened since the one before.
        ASSERT_EQ(m_keyboard.Read(&m_info), B_OK) << "the keyboard could not read the test's X server";
    }

    // What the keyboard reports once every event the server sent so far
    // has reached it.
    key_info Read()
    {
        key_info info;
        // Read has to fill the whole record. A key or modifier field it left alone would keep
        // these set bits and show up as keys or modifiers nobody pressed.
        std::memset(&info, 0xAB, sizeof info);
        // xdotool may have exited before its events reach the keyboard's reader, so a plain read
        // could come too early and miss them. The checks are EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(m_keyboard.Synchronize()) << "the reader never took the server's events";
        EXPECT_EQ(m_keyboard.Read(&info), B_OK);
        return info;
    }

    // A failed ASSERT leaves only this helper: the test is marked failed but runs on. The list
    // must not be empty, since the message takes its first word.
    void Xdotool(const std::vector<std::string>& args)
    {
        ASSERT_EQ(m_server.Xdotool(args), 0) << "xdotool " << args.front() << " failed";
    }

    // The server's key number of a keysym, as xdotool takes it. xdotool
    // given a modifier's keysym also presses the first key of that modifier
    // (Shift_R comes with Shift_L), so modifier keys are pressed by number.
    std::string KeyNumber(const char* keysym)
    {
        // A fresh connection for each call, so the lookup uses the server's mapping as it is now,
        // and the keyboard's own connection is not involved.
        Display* display = XOpenDisplay(m_server.DisplayName().c_str());
        EXPECT_NE(display, nullptr);
        if (!display)
            return "";
        KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysym));
        XCloseDisplay(display);
        EXPECT_NE(key, 0) << "the test server has no key for " << keysym;
        // KeyCode is an unsigned char, which to_string takes as an integer: key 50 becomes "50",
        // not the character with that value. A keysym without a key gives "0" after the failure
        // above.
        return std::to_string(key);
    }

    // The order of these members matters. They are built from the top down, so the server is
    // running before the keyboard exists, and destroyed from the bottom up, so the keyboard goes
    // before its server.
    testsupport::TempHome m_home;
    testsupport::Xvfb m_server;
    X11Keyboard m_keyboard;
    key_info m_info {};
};

TEST_F(X11KeyboardTest, ATapBetweenTwoReadsIsReportedOnceWithoutModifiers)
{
    Xdotool({ "key", "F3" });
    key_info next = Read();
    // Comparing the whole set also shows that the tap brought no second code with it.
    EXPECT_EQ(Codes(next), std::set<int> { kF3Code });
    EXPECT_EQ(next.modifiers, 0u);
    EXPECT_EQ(Codes(Read()), std::set<int> {}) << "the tap was reported again at the read after";
}

TEST_F(X11KeyboardTest, AHeldKeyIsReportedAtEveryReadUntilReleased)
{
    Xdotool({ "keydown", "F3" });
    // The press comes before the first read only. The three later reads, 30 ms apart, must report
    // F3 from the state kept between reads.
    for (int read = 1; read <= 4; ++read) {
        EXPECT_TRUE(IsDown(Read(), kF3Code)) << "F3 held was not reported at read " << read;
        std::this_thread::sleep_for(30ms);
    }
    Xdotool({ "keyup", "F3" });
    EXPECT_EQ(Codes(Read()), std::set<int> {});
}

// The value is the whole modifiers field expected, not a mask to test it with, so a stray extra
// bit fails the comparison.
struct ModifierCase {
    const char* keysym;
    uint32 modifiers;
};

// Keys that come in pairs set two bits, one for the modifier and one for its side; Menu has no
// side and sets one. Alt is the platform's command key and Super its option key.
const ModifierCase g_modifierCases[] = {
    { "Shift_L", B_SHIFT_KEY | B_LEFT_SHIFT_KEY },
    { "Shift_R", B_SHIFT_KEY | B_RIGHT_SHIFT_KEY },
    { "Control_L", B_CONTROL_KEY | B_LEFT_CONTROL_KEY },
    { "Control_R", B_CONTROL_KEY | B_RIGHT_CONTROL_KEY },
    { "Alt_L", B_COMMAND_KEY | B_LEFT_COMMAND_KEY },
    { "Alt_R", B_COMMAND_KEY | B_RIGHT_COMMAND_KEY },
    { "Super_L", B_OPTION_KEY | B_LEFT_OPTION_KEY },
    { "Super_R", B_OPTION_KEY | B_RIGHT_OPTION_KEY },
    { "Menu", B_MENU_KEY },
};

TEST_F(X11KeyboardTest, AKeyTappedUnderAModifierIsReportedWithThatModifier)
{
    // Modifier and key both go down and up between the two reads.
    for (const ModifierCase& row : g_modifierCases) {
        SCOPED_TRACE(row.keysym);
        std::string modifier = KeyNumber(row.keysym);
        // One xdotool run carries out the three commands in turn, so F3 goes down and up while the
        // modifier is held, and all of it lies before the next read.
        Xdotool({ "keydown", modifier, "key", "F3", "keyup", modifier });
        key_info next = Read();
        EXPECT_TRUE(IsDown(next, kF3Code));
        EXPECT_EQ(next.modifiers, row.modifiers);
        EXPECT_EQ(Read().modifiers, 0u) << "the modifier outlived its release";
    }
}

TEST_F(X11KeyboardTest, TwoModifiersTogetherGiveBothTheirBits)
{
    std::string shift = KeyNumber("Shift_L");
    std::string control = KeyNumber("Control_R");
    // One left and one right key, so that a mix-up of the sides shows as well as a lost modifier.
    Xdotool({ "keydown", shift, "keydown", control, "key", "F3", "keyup", control, "keyup", shift });
    key_info next = Read();
    EXPECT_TRUE(IsDown(next, kF3Code));
    EXPECT_EQ(next.modifiers, B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_CONTROL_KEY | B_RIGHT_CONTROL_KEY);
}

TEST_F(X11KeyboardTest, AHeldModifierIsReportedUntilReleased)
{
    std::string control = KeyNumber("Control_R");
    Xdotool({ "keydown", control });
    EXPECT_EQ(Read().modifiers, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY);
    EXPECT_EQ(Read().modifiers, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY)
        << "a held modifier was reported once only";
    Xdotool({ "keyup", control });
    EXPECT_EQ(Read().modifiers, 0u);
}

TEST_F(X11KeyboardTest, AModifierPressedAfterTheKeyDoesNotCountForIt)
{
    Xdotool({ "keydown", "F3" });
    Xdotool({ "keydown", "Alt_L" });
    // A report with a newly pressed key carries the modifiers as they were at that press, here
    // none. Alt therefore has to wait for the next read, which has no new press and gives the
    // modifiers held now.
    key_info first = Read();
    EXPECT_TRUE(IsDown(first, kF3Code));
    EXPECT_EQ(first.modifiers, 0u) << "F3 went down before Alt, so its modifiers are none";
    EXPECT_EQ(Read().modifiers, B_COMMAND_KEY | B_LEFT_COMMAND_KEY) << "Alt, still down, was not reported";
    Xdotool({ "keyup", "Alt_L" });
    Xdotool({ "keyup", "F3" });
}

struct LockCase {
    const char* keysym;
    uint32 bit;
};

const LockCase g_lockCases[] = {
    { "Caps_Lock", B_CAPS_LOCK },
    { "Num_Lock", B_NUM_LOCK },
};

// A lock is a state that each tap of its key toggles, unlike a held modifier: its bit stays after
// the key is up and goes at the second tap. That second tap also leaves the server clean for the
// next row.
TEST_F(X11KeyboardTest, ALockIsReportedWhileItIsOn)
{
    for (const LockCase& row : g_lockCases) {
        SCOPED_TRACE(row.keysym);
        Xdotool({ "key", row.keysym });
        EXPECT_EQ(Read().modifiers, row.bit);
        EXPECT_EQ(Read().modifiers, row.bit) << "the lock state was taken for a tap";
        Xdotool({ "key", "F3" });
        key_info withKey = Read();
        EXPECT_TRUE(IsDown(withKey, kF3Code));
        EXPECT_EQ(withKey.modifiers, row.bit) << "a key tapped with the lock on lost the lock bit";
        Xdotool({ "key", row.keysym });
        EXPECT_EQ(Read().modifiers, 0u) << "the lock stayed on after it was switched off";
    }
}

// These tests do without the fixture, whose SetUp would open the connection before a key could be
// pressed. Here xdotool runs first and the keyboard's first read comes after it.
TEST(X11KeyboardStartTest, ALockAlreadyOnAtStartIsReported)
{
    testsupport::TempHome home;
    testsupport::Xvfb server;
    ASSERT_EQ(server.Xdotool({ "key", "Caps_Lock" }), 0);
    X11Keyboard keyboard;
    key_info info;
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_EQ(info.modifiers, B_CAPS_LOCK);
}

TEST(X11KeyboardStartTest, AKeyAlreadyDownAtStartIsReportedAsDown)
{
    testsupport::TempHome home;
    testsupport::Xvfb server;
    // This press happens before the keyboard connects, so no event tells of it; the first read
    // must find the key down from the server's state.
    ASSERT_EQ(server.Xdotool({ "keydown", "F3" }), 0);
    X11Keyboard keyboard;
    key_info info;
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_EQ(Codes(info), std::set<int> { kF3Code });
    ASSERT_EQ(server.Xdotool({ "keyup", "F3" }), 0);
    ASSERT_TRUE(keyboard.Synchronize());
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_EQ(Codes(info), std::set<int> {});
}

TEST(X11KeyboardStartTest, AModifierAlreadyDownAtStartCountsForTheKeysPressedUnderIt)
{
    testsupport::TempHome home;
    testsupport::Xvfb server;
    ASSERT_EQ(server.Xdotool({ "keydown", "Shift_L" }), 0);
    X11Keyboard keyboard;
    key_info info;
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_EQ(info.modifiers, B_SHIFT_KEY | B_LEFT_SHIFT_KEY) << "Shift held at start was not seen";
    ASSERT_EQ(server.Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(keyboard.Synchronize());
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    // Two codes are expected: F3's, tapped since the last read, and 0x60, that of the left Shift
    // key, still held.
    EXPECT_EQ(Codes(info), (std::set<int> { kF3Code, 0x60 }));
    EXPECT_EQ(info.modifiers, B_SHIFT_KEY | B_LEFT_SHIFT_KEY) << "F3 pressed under Shift lost it";
    ASSERT_EQ(server.Xdotool({ "keyup", "Shift_L" }), 0);
}

struct CodeCase {
    const char* keysym;
    int code; // -1: any code outside F1 to F12's
};

// F1 to F12 run without a gap from 0x02 to 0x0D. The rows for 0x01 and 0x0E pin both neighbours,
// so a table shifted by one fails. The rows with -1 ask only that the key stays out of that range.
const CodeCase g_codeCases[] = {
    { "Escape", 0x01 },
    { "F1", 0x02 },
    { "F2", 0x03 },
    { "F3", 0x04 },
    { "F4", 0x05 },
    { "F5", 0x06 },
    { "F6", 0x07 },
    { "F7", 0x08 },
    { "F8", 0x09 },
    { "F9", 0x0A },
    { "F10", 0x0B },
    { "F11", 0x0C },
    { "F12", 0x0D },
    { "Print", 0x0E },
    { "Scroll_Lock", 0x0F },
    { "Pause", 0x10 },
    { "a", -1 },
    { "z", -1 },
    { "5", -1 },
    { "Return", -1 },
    { "space", -1 },
    { "KP_Enter", -1 },
    { "Caps_Lock", -1 },
    { "F13", -1 },
};

TEST_F(X11KeyboardTest, EachKeyHasItsPlatformCode)
{
    for (const CodeCase& row : g_codeCases) {
        SCOPED_TRACE(row.keysym);
        // Held, not tapped: a lock key tapped alone is no key of a report.
        Xdotool({ "keydown", row.keysym });
        std::set<int> codes = Codes(Read());
        Xdotool({ "keyup", row.keysym });
        // This has to be an ASSERT, as the checks below dereference begin(), which an empty set
        // does not allow. The key is already released by then.
        ASSERT_EQ(codes.size(), 1u) << "one key down should give one code";
        if (row.code >= 0) {
            EXPECT_EQ(*codes.begin(), row.code);
        } else {
            // For example 0x0E passes for F13, though it is also Print's code, while 0x0D would
            // fail as F12's.
            EXPECT_TRUE(*codes.begin() < 0x02 || *codes.begin() > 0x0D)
                << "code " << *codes.begin() << " is one of F1 to F12's";
        }
        // Locks switched on by a row must not reach the next one.
        if (std::string(row.keysym) == "Caps_Lock" || std::string(row.keysym) == "Scroll_Lock")
            Xdotool({ "key", row.keysym });
        // Uses up the release and any lock tap, so that the next row's read covers its own press
        // alone.
        Read();
    }
}

TEST_F(X11KeyboardTest, ANewKeyboardMappingIsFollowed)
{
    // Swap F3 and F9 on the server, as a user's xmodmap would.
    Display* display = XOpenDisplay(m_server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // Both key numbers are looked up before either key is changed, while each keysym is still on
    // its own key.
    KeyCode f3Key = XKeysymToKeycode(display, XK_F3);
    KeyCode f9Key = XKeysymToKeycode(display, XK_F9);
    ASSERT_NE(f3Key, 0);
    ASSERT_NE(f9Key, 0);
    KeySym f9 = XK_F9;
    KeySym f3 = XK_F3;
    XChangeKeyboardMapping(display, f3Key, 1, &f9, 1);
    XChangeKeyboardMapping(display, f9Key, 1, &f3, 1);
    // Waits until the server has handled both changes; an xdotool started sooner could still look
    // up the old mapping.
    XSync(display, False);
    XCloseDisplay(display);

    // xdotool now finds F9 on the key that was F3's.
    Xdotool({ "key", "F9" });
    // The code follows the keysym and not the physical key: the key that gave 0x04 before the swap
    // now gives F9's 0x0A.
    EXPECT_EQ(Codes(Read()), std::set<int> { 0x0A });
    Xdotool({ "key", "F3" });
    EXPECT_EQ(Codes(Read()), std::set<int> { kF3Code });
}

TEST_F(X11KeyboardTest, AKeyMappedOnlyForTheMomentOfItsTapIsReported)
{
    // With F12 gone from the keymap, xdotool maps it on a spare key for the
    // few milliseconds of each press and each release.
    Display* display = XOpenDisplay(m_server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    KeyCode f12Key = XKeysymToKeycode(display, XK_F12);
    ASSERT_NE(f12Key, 0);
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(display, f12Key, 1, &nothing, 1);
    XSync(display, False);
    XCloseDisplay(display);
    // Lets the keyboard take in the mapping without F12 before the first tap.
    Read();

    // The passing mapping may be gone when the key is looked up, and a miss of that kind need not
    // happen at each tap; five taps give it more chances to show.
    for (int tap = 1; tap <= 5; ++tap) {
        Xdotool({ "key", "F12" });
        EXPECT_EQ(Codes(Read()), std::set<int> { 0x0D }) << "tap " << tap << " of F12 was missed";
    }
}

TEST_F(X11KeyboardTest, AReadSendsNoRequestToTheServer)
{
    // The first use of xdotool's keyboard makes the server switch the core
    // keyboard to it, which is a new keyboard to be read once.
    Xdotool({ "key", "Escape" });
    Read();
    uint64 before = m_keyboard.RequestsSent();
    // A counter stuck at zero would make the comparisons below pass without proving anything.
    ASSERT_GT(before, 0u) << "the request counter does not count";
    // The fixture's Read also calls Synchronize, so that too must manage without a request.
    for (int i = 0; i < 20; ++i)
        Read();
    EXPECT_EQ(m_keyboard.RequestsSent(), before) << "an idle read sent requests";
    Xdotool({ "key", "shift+F3" });
    Xdotool({ "key", "Caps_Lock" });
    EXPECT_TRUE(IsDown(Read(), kF3Code));
    EXPECT_EQ(m_keyboard.RequestsSent(), before) << "reading key and lock events sent requests";
}

TEST_F(X11KeyboardTest, FocusedWindowStillGetsTheKeys)
{
    // A window of another client has the focus: it must see the key as well.
    Display* display = XOpenDisplay(m_server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    // Focus can be given only to a window that is viewable. Setting it before the map is done
    // could bring a BadMatch error, which Xlib's default handler answers by ending the process.
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // The focus must be in force at the server before xdotool, a separate client, sends the key.
    XSync(display, False);

    Xdotool({ "key", "F3" });
    EXPECT_TRUE(IsDown(Read(), kF3Code));
    bool windowGotKey = testsupport::WaitUntil([&] {
        // XPending does not wait for events, whereas XNextEvent on an empty queue would block and
        // keep WaitUntil from ever giving up.
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_F3)
                return true;
        }
        return false;
    });
    EXPECT_TRUE(windowGotKey) << "the focused window never received F3: the key was taken from it";
    XCloseDisplay(display);
}

TEST_F(X11KeyboardTest, ALostServerGivesAnErrorFromThenOnWithoutEndingTheProcess)
{
    // Xlib's default handler for a lost connection exits the process, so getting to the end of
    // this test is part of what it checks.
    m_server.Kill();
    key_info info;
    std::memset(&info, 0x5A, sizeof info);
    key_info untouched = info;
    // The reader sees the loss when the connection closes; until then a read
    // may still report.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        // A record of its own, because reads before the loss is noticed may succeed and write to
        // it; info must stay as filled for the comparison below.
        key_info scratch;
        return m_keyboard.Read(&scratch) == B_IO_ERROR;
    })) << "the loss was never seen";
    EXPECT_EQ(m_keyboard.Read(&info), B_IO_ERROR) << "a read after the loss did not fail";
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << "a failed read changed the record";
}

// Sets or unsets DISPLAY for one test and puts it back.
class DisplayVariable {
public:
    // No value unsets the variable, which is a different case from setting it to an empty text.
    // The environment belongs to the whole process, so the change holds for everything in it until
    // the destructor runs.
    explicit DisplayVariable(std::optional<std::string> value)
    {
        // Copies the text, since the pointer from getenv may not outlast the setenv or unsetenv
        // that follows.
        if (const char* old = getenv("DISPLAY"))
            m_saved = old;
        if (value)
            setenv("DISPLAY", value->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    ~DisplayVariable()
    {
        if (m_saved)
            setenv("DISPLAY", m_saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> m_saved;
};

TEST(X11KeyboardNoServerTest, WithoutAServerAReadFailsAndLeavesTheRecordAlone)
{
    testsupport::TempHome home;
    const std::optional<std::string> displays[] = { std::nullopt, "", ":4077", "localhost:4077" };
    for (const auto& value : displays) {
        SCOPED_TRACE(value.value_or("DISPLAY unset"));
        DisplayVariable display(value);
        // Built inside the loop, after DISPLAY is set, so each case starts with a keyboard that
        // has not yet tried to connect.
        X11Keyboard keyboard;
        key_info info;
        std::memset(&info, 0x5A, sizeof info);
        key_info untouched = info;
        EXPECT_EQ(keyboard.Read(&info), B_NO_INIT);
        // The second read must fail in the same way, whether or not it tries to connect again.
        EXPECT_EQ(keyboard.Read(&info), B_NO_INIT);
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    }
}

TEST(X11KeyboardNoServerTest, GetKeyInfoRefusesANullRecord)
{
    EXPECT_EQ(get_key_info(nullptr), B_BAD_VALUE);
}

TEST(X11KeyboardNoServerTest, AServerThatAppearsLaterIsFoundAtALaterRetry)
{
    testsupport::TempHome home;
    // Declared before the server and so destroyed after it: the DISPLAY that the server sets is
    // replaced by the earlier value at the end.
    DisplayVariable noDisplay(std::nullopt);
    // The interval between attempts. It must be longer than the server takes to start, as the read
    // right after the start is expected to fall within it and still fail.
    X11Keyboard keyboard(std::chrono::milliseconds(1500));
    key_info info;
    ASSERT_EQ(keyboard.Read(&info), B_NO_INIT);

    testsupport::Xvfb server; // sets DISPLAY
    EXPECT_EQ(keyboard.Read(&info), B_NO_INIT)
        << "the connection was retried at once, not after the interval";
    // Six seconds is four times the interval, which leaves room for several attempts.
    bool connected = testsupport::WaitUntil([&] { return keyboard.Read(&info) == B_OK; }, 6s);
    EXPECT_TRUE(connected) << "the keyboard never connected to the server that appeared";
}

}
