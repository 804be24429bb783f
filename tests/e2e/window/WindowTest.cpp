// The configuration window of the real trundo on its own X server, worked
// with the mouse and the keyboard through xdotool at the window's frames;
// what counts is what the settings file holds byte for byte, what the
// hotkeys launch, and which windows are on the screen.

#include "Barrier.h"
#include "Files.h"
#include "ScreenPixels.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class Window : public testing::Test {
protected:
    void StartWithWindow(const std::vector<std::string>& texts)
    {
        m_session.WriteSettings(texts);
        m_settingsBefore = ReadFile(m_session.Home().SettingsPath()).value_or("");
        m_session.Start();
        ASSERT_TRUE(m_session.WaitUntilListening()) << "trundo never listened for hand-offs";
        ASSERT_EQ(m_session.RunFurtherCopy(), 0);
        ASSERT_TRUE(m_session.WaitForConfigWindow()) << "the configuration window never opened";
        ASSERT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
    }

    void Click(Point point)
    {
        X().Xdotool({ "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1" });
        // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
        std::this_thread::sleep_for(250ms);
    }

    void TypeIntoField(const std::string& text)
    {
        Click(kField);
        X().Xdotool({ "key", "ctrl+a", "BackSpace" });
        X().Xdotool({ "type", "--delay", "5", text });
        // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
        std::this_thread::sleep_for(200ms);
    }

    void Key(const std::string& keys)
    {
        X().Xdotool({ "key", keys });
        // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
        std::this_thread::sleep_for(200ms);
    }

    std::string Settings() { return ReadFile(m_session.Home().SettingsPath()).value_or("<missing>"); }

    bool WaitForWindowToClose()
    {
        return WaitUntil([&] { return m_session.ConfigWindows().empty(); });
    }

    std::set<std::string> MappedWindows()
    {
        auto ids = X().FindWindows(".*");
        return std::set<std::string>(ids.begin(), ids.end());
    }

    Xvfb& X() { return m_session.X(); }

    TrundoSession m_session;
    // Ctrl+F11, which no case binds.
    Barrier m_barrier { m_session, 26 + 10, "ctrl+F11" };
    std::string m_settingsBefore;
};

}

TEST_F(Window, FirstStartOpensTheWindowAtItsFrameWithTheDefaultBinding)
{
    m_session.Start();
    ASSERT_TRUE(m_session.WaitForConfigWindow()) << "the first start never opened the configuration window";
    auto windows = m_session.ConfigWindows();
    ASSERT_EQ(windows.size(), 1u);
    std::string geometry = X().XdotoolOutput({ "getwindowgeometry", windows[0] });
    EXPECT_NE(geometry.find("Position: 50,50"), std::string::npos) << geometry;
    // Bounds (0, 0, 395, 280) cover 396 x 281 pixels.
    EXPECT_NE(geometry.find("Geometry: 396x281"), std::string::npos) << geometry;
    // Trundo shows nothing when drawing is done: a settle before the picture.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(X().Screenshot(std::string(SCREENSHOT_DIR) + "/first-start.png"));

    // The one row is Ctrl+F12 with the program's own signature: selecting it
    // and deleting it, then saving, leaves a table of empty texts.
    std::string firstStart = TrundoSession::SettingsBytes([] {
        std::vector<std::string> texts(39);
        texts[37] = kSignature;
        return texts;
    }());
    EXPECT_EQ(Settings(), firstStart);
    Click(KeyRow(0));
    Click(kDelete);
    Click(kSave);
    EXPECT_TRUE(WaitForWindowToClose()) << "\"Save\" did not close the window";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes({}); }))
        << "the saved file is not 39 empty texts";
}

TEST_F(Window, AnEmptyTableOpensWithEmptyListsNoneF1AndAnEmptyField)
{
    ASSERT_NO_FATAL_FAILURE(StartWithWindow({}));
    EXPECT_TRUE(X().Screenshot(std::string(SCREENSHOT_DIR) + "/empty-table.png"));
    // No row to select or delete; "Add" stores the empty field's text.
    Click(KeyRow(0));
    Click(kDelete);
    Click(kAdd);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose()) << "\"Save\" did not close the window";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes({}); }))
        << "the field was not empty, or a row was there to delete";

    // The pop-ups stand at None and F1: a typed program lands in slot 0.
    ASSERT_EQ(m_session.RunFurtherCopy(), 0);
    ASSERT_TRUE(m_session.WaitForConfigWindow());
    EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
    TypeIntoField("/bin/true");
    Click(kAdd);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose());
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes({ "/bin/true" }); }))
        << "the pop-ups did not open on None and F1";
}

TEST_F(Window, ClickingARowPicksItsPairSoAddReplacesItAndUseAppliesItAtOnce)
{
    std::vector<std::string> texts(39);
    texts[0] = m_session.Marker("none-F1");
    texts[14] = m_session.Marker("shift-F2");
    std::string replacement = m_session.Marker("replacement");
    m_barrier.Bind(texts);
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));

    // The row shows (Shift, F2) in the pop-ups: Add then replaces that entry,
    // not the (None, F1) the pop-ups opened with.
    Click(KeyRow(1));
    EXPECT_TRUE(X().Screenshot(std::string(SCREENSHOT_DIR) + "/row-selected.png"));
    TypeIntoField(replacement);
    Click(kAdd);
    Click(kUse);
    ASSERT_TRUE(WaitForWindowToClose()) << "\"Use\" did not close the window";

    Key("shift+F2");
    EXPECT_TRUE(m_session.WaitForLaunches(1)) << "Shift+F2 launched nothing after \"Use\"";
    Key("F1");
    EXPECT_TRUE(m_session.WaitForLaunches(2)) << "F1 launched nothing after \"Use\"";
    // A second launch would stand before the sentinel's.
    EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(m_session.Launches(), (std::vector<std::string> { "replacement", "none-F1" }));
    EXPECT_EQ(Settings(), m_settingsBefore) << "\"Use\" must leave the settings file as it was";
}

TEST_F(Window, EnterAddsTheTypedProgramAndSaveWritesTheExactBytes)
{
    std::vector<std::string> texts(39);
    texts[12] = "chord text";
    texts[15] = "/usr/bin/shift-f3";
    texts[38] = "ctrl chord";
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));

    // The pop-ups stand at None and F1; Enter presses the default "Add".
    TypeIntoField("/opt/new program");
    Key("Return");
    // Delete the (Shift, F3) row, picked in the program list this time.
    Click(ProgramRow(0));
    Click(kDelete);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose()) << "\"Save\" did not close the window";

    std::vector<std::string> expected(39);
    expected[0] = "/opt/new program";
    expected[12] = "chord text";
    expected[38] = "ctrl chord";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes(expected); }))
        << "the file does not hold the edited table";
    EXPECT_TRUE(m_session.Running().IsRunning()) << "\"Save\" ended the program";

    // The next window shows the saved rows afresh: its first row is F1.
    ASSERT_EQ(m_session.RunFurtherCopy(), 0);
    ASSERT_TRUE(m_session.WaitForConfigWindow());
    EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
    Click(KeyRow(0));
    Click(kDelete);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose());
    expected[0] = "";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes(expected); }))
        << "the reopened window did not start with the saved F1 row";
}

TEST_F(Window, PairsPickedInThePopUpsGetTheTypedProgram)
{
    std::vector<std::string> texts(39);
    texts[15] = "/usr/bin/shift-f3";
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));

    // Each bar opens its pop-up on a click; the keyboard walks it from the
    // marked item. (Ctrl, F5) has no entry: the new pair goes at the end.
    Click(kModifierBar);
    Key("Down");
    Key("Down");
    Key("Return");
    Click(kKeyBar);
    for (int step = 0; step < 4; ++step)
        Key("Down");
    Key("Return");
    TypeIntoField("/opt/ctrl five");
    Click(kAdd);
    // (Shift, F3) has one: picking it fills the field, and Add keeps it.
    Click(kModifierBar);
    Key("Up");
    Key("Return");
    Click(kKeyBar);
    Key("Up");
    Key("Up");
    Key("Return");
    Click(kAdd);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose()) << "\"Save\" did not close the window";

    std::vector<std::string> expected(39);
    expected[15] = "/usr/bin/shift-f3";
    expected[30] = "/opt/ctrl five";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes(expected); }))
        << "the file does not hold the pairs picked in the pop-ups";
}

TEST_F(Window, CancelAndQuitLeaveTheFileAndTheTable)
{
    struct CloseCase {
        const char* button;
        Point where;
        bool programEnds;
    };
    const CloseCase cases[] = { { "Cancel", kCancel, false }, { "Quit", kQuit, true } };
    for (const CloseCase& close : cases) {
        SCOPED_TRACE(close.button);
        TrundoSession session;
        std::vector<std::string> texts(39);
        texts[2] = session.Marker("none-F3");
        session.WriteSettings(texts);
        std::string before = ReadFile(session.Home().SettingsPath()).value_or("");
        session.Start();
        ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
        ASSERT_EQ(session.RunFurtherCopy(), 0);
        ASSERT_TRUE(session.WaitForConfigWindow());
        EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
        auto click = [&](Point point) {
            session.X().Xdotool(
                { "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1" });
            // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
            std::this_thread::sleep_for(250ms);
        };
        // An edit that would empty the table, then the button.
        click(KeyRow(0));
        click(kDelete);
        click(close.where);
        EXPECT_TRUE(WaitUntil([&] { return session.ConfigWindows().empty(); })) << "the window stayed open";
        if (close.programEnds) {
            EXPECT_EQ(session.Running().Wait(5s), 0) << "\"Quit\" did not end the program with status 0";
        } else {
            EXPECT_TRUE(session.Running().IsRunning());
            session.X().Xdotool({ "key", "F3" });
            EXPECT_TRUE(session.WaitForLaunches(1)) << "after \"Cancel\" F3 no longer launches its program";
        }
        EXPECT_EQ(ReadFile(session.Home().SettingsPath()).value_or(""), before);
    }
}

TEST_F(Window, AFurtherLaunchLeavesTheOneOpenWindowWhereItIs)
{
    std::vector<std::string> texts;
    m_barrier.Bind(texts);
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));
    auto windows = m_session.ConfigWindows();
    ASSERT_EQ(windows.size(), 1u);
    std::string geometry = X().XdotoolOutput({ "getwindowgeometry", windows[0] });
    EXPECT_EQ(m_session.RunFurtherCopy(), 0);
    // The hand-off reaches the application before the sentinel's key; a
    // second window would have its looper by then.
    EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(CountThreads(m_session.Running().Pid(), "looper"), 1);
    EXPECT_EQ(m_session.ConfigWindows(), windows);
    EXPECT_EQ(X().XdotoolOutput({ "getwindowgeometry", windows[0] }), geometry);
}

TEST_F(Window, AboutShowsTheAlertWhichHoldsTheHotkeysUntilEscape)
{
    std::vector<std::string> texts(39);
    texts[3] = m_session.Marker("none-F4");
    m_barrier.Bind(texts);
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));
    std::set<std::string> before = MappedWindows();
    Click(kAbout);
    std::string alert;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& id : MappedWindows()) {
            if (!before.count(id))
                alert = id;
        }
        return !alert.empty();
    })) << "\"About\" showed no new window";

    Key("F4");
    // While the About box holds the keys back no sentinel can pass; once it
    // has gone, a launch of F4 (then or at the close) stands before the
    // sentinel's.
    X().Xdotool({ "windowfocus", "--sync", alert });
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !MappedWindows().count(alert); }))
        << "Escape did not close the About box";
    EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_TRUE(m_session.Launches().empty()) << "a hotkey tapped while the About box was open launched";
    EXPECT_EQ(m_session.ConfigWindows().size(), 1u) << "the configuration window went with the About box";
    Key("F4");
    EXPECT_TRUE(m_session.WaitForLaunches(1)) << "F4 launched nothing once the About box was gone";
}

TEST_F(Window, TheScrollBarKeepsThePairedRowsSideBySide)
{
    // Every editable slot bound: more rows than the lists show.
    std::vector<std::string> texts(39);
    for (int slot = 0; slot < 39; ++slot) {
        if (slot % 13 != 12)
            texts[slot] = "/bin/slot-" + std::to_string(slot);
    }
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(texts));

    // Drag the knob, which stands at the top of the bar (372..386,
    // 16..200), a third of the way down.
    std::string x = std::to_string(50 + 379);
    X().Xdotool({ "mousemove", x, std::to_string(50 + 50), "mousedown", "1" });
    for (int y = 55; y <= 110; y += 5) {
        X().Xdotool({ "mousemove", x, std::to_string(50 + y) });
        // The pacing of the drag that scrolls.
        std::this_thread::sleep_for(20ms);
    }
    X().Xdotool({ "mouseup", "1" });
    // Trundo shows nothing when drawing is done: a settle before the picture.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(X().Screenshot(std::string(SCREENSHOT_DIR) + "/scrolled.png"));

    // The same height in both lists is one entry: delete through the key
    // list's top visible row, then through the program list's next one.
    Click(KeyRow(2));
    Click(kDelete);
    Click(ProgramRow(2));
    Click(kDelete);
    Click(kSave);
    ASSERT_TRUE(WaitForWindowToClose());
    ASSERT_TRUE(WaitUntil([&] { return Settings() != TrundoSession::SettingsBytes(texts); }));

    // Exactly two neighbouring entries went, and not the first rows: the
    // lists had scrolled, and by the same amount.
    std::string saved = Settings();
    std::vector<int> removed;
    for (int slot = 0; slot < 39; ++slot) {
        if (slot % 13 == 12)
            continue;
        if (saved.find(texts[slot] + '\0') == std::string::npos)
            removed.push_back(slot);
    }
    ASSERT_EQ(removed.size(), 2u) << "expected two entries deleted";
    int first = removed[0] - removed[0] / 13; // entry number
    int second = removed[1] - removed[1] / 13;
    EXPECT_GT(first, 2) << "the lists did not scroll";
    EXPECT_EQ(second, first + 1) << "the key list's row and the program list's row were different entries";
}
