// The window's commands against the application's lock, on the real trundo:
// "Quit" and "Use" clicked in quick succession, "Save" while the About box
// holds the application's thread, and "Quit" with the window open. The
// program must end with status 0 or go on answering; it never hangs, and
// the file holds exactly what was saved.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace testsupport;
using namespace editing;
using namespace std::chrono_literals;

namespace {

std::set<std::string> MappedWindows(TrundoSession& session)
{
    auto ids = session.X().FindWindows(".*");
    return std::set<std::string>(ids.begin(), ids.end());
}

// Clicks About and waits for the alert; its X id, empty when none came.
std::string OpenAbout(TrundoSession& session, WindowDriver& driver)
{
    std::set<std::string> before = MappedWindows(session);
    driver.Click(kAbout);
    std::string alert;
    WaitUntil([&] {
        for (const std::string& id : MappedWindows(session)) {
            if (!before.count(id))
                alert = id;
        }
        return !alert.empty();
    });
    return alert;
}

void CloseAbout(TrundoSession& session, const std::string& alert)
{
    session.X().Xdotool({ "windowfocus", "--sync", alert });
    session.X().Xdotool({ "key", "Escape" });
}

std::string Output(TrundoSession& session)
{
    return ReadFile(session.OutputPath()).value_or("");
}

// Starts trundo with texts as its settings and opens its window.
testing::AssertionResult StartWithTheWindowOpen(
    TrundoSession& session, WindowDriver& driver, const std::vector<std::string>& texts)
{
    session.WriteSettings(texts);
    session.Start();
    if (!session.WaitUntilListening())
        return testing::AssertionFailure() << "trundo never listened for hand-offs";
    if (!driver.Open())
        return testing::AssertionFailure() << "the window never opened";
    return testing::AssertionSuccess();
}

struct Race {
    const char* name;
    Point first;
    Point second;
    const char* gap; // seconds between the two clicks, as xdotool sleeps
};

void PrintTo(const Race& race, std::ostream* out)
{
    *out << race.name;
}

class QuitAndUse : public testing::TestWithParam<Race> { };

}

TEST_P(QuitAndUse, InQuickSuccessionEndTheProgramOrLeaveItAnswering)
{
    const Race& race = GetParam();
    TrundoSession session;
    WindowDriver driver(session);
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    ASSERT_TRUE(StartWithTheWindowOpen(session, driver, texts));
    const std::string before = TrundoSession::SettingsBytes(texts);

    // An edit for "Use" to commit: F4 gets a program.
    driver.PickPair(0, 3);
    driver.TypeIntoField(session.Marker("none-F4"));
    driver.Click(kAdd);

    // The gap between the two clicks is what the case races.
    std::vector<std::string> clicks { "mousemove", std::to_string(race.first.x), std::to_string(race.first.y),
        "mousedown", "1", "mouseup", "1", "sleep", race.gap, "mousemove", std::to_string(race.second.x),
        std::to_string(race.second.y), "mousedown", "1", "mouseup", "1" };
    session.X().Xdotool(clicks);

    std::optional<int> status = session.Running().Wait(3s);
    std::printf("%s: %s\n", race.name, status ? "the program ended" : "the program went on running");
    if (status) {
        EXPECT_EQ(*status, 0) << "the program did not end cleanly:\n" << Output(session);
    } else {
        // Still running: only "Use" can have closed the window, so its commit
        // is live; and the program answers a further launch.
        ASSERT_TRUE(driver.WaitForClose()) << "the window neither closed nor let the program end";
        // A tap in the pulse that sees the previous key's release is not
        // seen, and is tapped again.
        EXPECT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 1; }));
        EXPECT_TRUE(session.TapUntil("F4", [&] { return session.Launches().size() >= 2; }))
            << "F3 and F4 did not both launch after the race";
        EXPECT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
        EXPECT_EQ(session.Launches(), (std::vector<std::string> { "none-F3", "none-F4" }));
        EXPECT_EQ(session.RunFurtherCopy(5s), 0) << "a further launch got no answer:\n" << Output(session);
        EXPECT_TRUE(session.WaitForConfigWindow()) << "the running copy did not open its window again";
    }
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()).value_or(""), before)
        << "neither \"Quit\" nor \"Use\" may write the settings file";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, QuitAndUse,
    testing::Values(Race { "QuitThenUseAtOnce", kQuit, kUse, "0" },
        Race { "QuitThenUseSoon", kQuit, kUse, "0.03" }, Race { "QuitThenUseLater", kQuit, kUse, "0.15" },
        Race { "UseThenQuitAtOnce", kUse, kQuit, "0" }, Race { "UseThenQuitSoon", kUse, kQuit, "0.03" },
        Race { "UseThenQuitLater", kUse, kQuit, "0.15" }),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

namespace {

struct UnderAbout {
    const char* name;
    std::vector<Point> clicks; // made while the About box is open
    bool fileWritten;
    // "Quit" was clicked too: the program may end (with 0) or go on.
    bool programMayEnd;
};

void PrintTo(const UnderAbout& commit, std::ostream* out)
{
    *out << commit.name;
}

class CommitUnderAbout : public testing::TestWithParam<UnderAbout> { };

}

TEST_P(CommitUnderAbout, WaitsForTheAboutBoxThenCommitsTheWholeTable)
{
    const UnderAbout& commit = GetParam();
    TrundoSession session;
    WindowDriver driver(session);
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    texts[12] = "chord";
    ASSERT_TRUE(StartWithTheWindowOpen(session, driver, texts));
    const std::string before = TrundoSession::SettingsBytes(texts);

    // Edits: F3 goes, Shift+F5 comes. The F3 row marked its pair.
    driver.Click(KeyRow(0));
    driver.Click(kDelete);
    driver.SetMarks(0, 2);
    const std::string added = session.Marker("shift-F5");
    driver.PickPair(1, 4);
    driver.TypeIntoField(added);
    driver.Click(kAdd);

    std::string alert = OpenAbout(session, driver);
    ASSERT_FALSE(alert.empty()) << "\"About\" showed no alert";
    for (Point click : commit.clicks)
        driver.Click(click);
    // The commit waits for the application's lock, which the alert holds.
    // That wait shows nowhere (no window, no file, no line), so the case
    // gives a commit that did not wait time to show: on a slow machine it
    // checks too early and passes, it never fails for slowness.
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(session.ConfigWindows().size(), 1u)
        << "the window closed while the About box held the application";
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()).value_or(""), before)
        << "the file was written while the About box held the application";
    EXPECT_TRUE(session.Running().IsRunning()) << "the program ended under its About box";

    CloseAbout(session, alert);
    EXPECT_TRUE(WaitUntil([&] { return !MappedWindows(session).count(alert); }))
        << "Escape did not close the About box";
    EXPECT_TRUE(driver.WaitForClose()) << "the window never closed after the About box went:\n"
                                       << Output(session);
    std::vector<std::string> expected(39);
    expected[12] = "chord";
    expected[17] = added;
    const std::string saved = commit.fileWritten ? TrundoSession::SettingsBytes(expected) : before;
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(session.Home().SettingsPath()) == saved; }))
        << (commit.fileWritten ? "the file does not hold the committed table" : "the file changed");

    if (commit.programMayEnd) {
        // The window turns the "Quit" click into its command only after the
        // commit, behind the window's own close; either way nothing hangs.
        if (std::optional<int> status = session.Running().Wait(3s)) {
            EXPECT_EQ(*status, 0) << "the program did not end cleanly:\n" << Output(session);
            return;
        }
        EXPECT_EQ(session.RunFurtherCopy(5s), 0) << "a further launch got no answer:\n" << Output(session);
        EXPECT_TRUE(session.WaitForConfigWindow()) << "the running copy did not open its window again";
        return;
    }
    // The committed table is the live one: F3 launches nothing, Shift+F5
    // its new program. A pulse with no function key down must come between
    // the presses, or the second does not count: it is tapped again. The
    // second Shift+F5 is the barrier after which anything F3 or the first
    // launched would have been logged.
    session.X().Xdotool({ "key", "F3" });
    EXPECT_TRUE(session.TapUntil("shift+F5", [&] { return session.Launches().size() >= 1; }))
        << "Shift+F5 launched nothing after the commit";
    EXPECT_TRUE(session.TapUntil("shift+F5", [&] { return session.Launches().size() >= 2; }))
        << "Shift+F5 launched nothing the second time";
    EXPECT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "shift-F5", "shift-F5" }));
    EXPECT_TRUE(session.Running().IsRunning()) << "the program ended:\n" << Output(session);
}

INSTANTIATE_TEST_SUITE_P(SaveAndUse, CommitUnderAbout,
    testing::Values(UnderAbout { "Save", { kSave }, true, false },
        UnderAbout { "Use", { kUse }, false, false },
        UnderAbout { "SaveThenQuit", { kSave, kQuit }, true, true }),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(LockOrder, QuitWithTheWindowOpenEndsTheProgramWithZero)
{
    struct QuitCase {
        const char* what;
        bool aboutOpen;
    };
    const QuitCase cases[]
        = { { "with the window idle", false }, { "with the About box open, then Escape", true } };
    for (const QuitCase& quit : cases) {
        SCOPED_TRACE(quit.what);
        TrundoSession session;
        WindowDriver driver(session);
        std::vector<std::string> texts(39);
        texts[2] = "/opt/none-f3";
        ASSERT_TRUE(StartWithTheWindowOpen(session, driver, texts));
        const std::string before = TrundoSession::SettingsBytes(texts);
        driver.Click(KeyRow(0));
        driver.Click(kDelete);

        std::string alert;
        if (quit.aboutOpen) {
            alert = OpenAbout(session, driver);
            ASSERT_FALSE(alert.empty()) << "\"About\" showed no alert";
        }
        driver.Click(kQuit);
        if (quit.aboutOpen) {
            // The application's thread is in the alert: the quit waits for it.
            // Nothing shows that wait; as above, the pause gives a quit that
            // did not wait time to end the program.
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(session.Running().IsRunning()) << "the program ended under its About box";
            CloseAbout(session, alert);
        }
        EXPECT_EQ(session.Running().Wait(3s), std::optional<int>(0))
            << "\"Quit\" did not end the program with status 0:\n"
            << Output(session);
        EXPECT_EQ(ReadFile(session.Home().SettingsPath()).value_or(""), before)
            << "\"Quit\" changed the file";
    }
}
