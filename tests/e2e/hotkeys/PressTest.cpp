// "trundo --press KEY", as a desktop's own shortcuts run it: through the
// running copy, whose key scan counts each press as a tap (and its About
// box holds it like any key); without one, straight from the settings file;
// and the statuses of a press that starts nothing or names no key.

#include "../faults/WindowFrames.h"
#include "Barrier.h"
#include "Files.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

class Press : public testing::Test {
protected:
    // Every slot bound to its marker, but Ctrl+F5 left empty; a running copy
    // with environment.
    void StartCopy(const std::map<std::string, std::string>& environment = {})
    {
        std::vector<std::string> texts = SlotMarkers(m_session);
        texts[26 + 4] = "";
        m_barrier.Bind(texts);
        m_session.WriteSettings(texts);
        m_session.Start(TRUNDO_BINARY, environment);
        ASSERT_TRUE(m_session.WaitUntilListening()) << "trundo never listened";
    }

    TrundoSession::Ended PressKey(const std::string& key)
    {
        return m_session.RunCopy({ TRUNDO_BINARY, "--press", key });
    }

    // What was launched once the sentinel, pressed after everything the
    // test did, has launched.
    Lines LaunchesAfterSettling()
    {
        EXPECT_TRUE(m_barrier.Pass()) << "the sentinel Shift+F11 launched nothing";
        return m_session.Launches();
    }

    TrundoSession m_session;
    Barrier m_barrier { m_session, 13 + 10, "shift+F11" };
};

}

TEST_F(Press, EachKeyNameLaunchesItsBindingOnceThroughTheRunningCopy)
{
    StartCopy();
    const std::pair<std::string, std::string> cases[] = {
        { "F3", "none-F3" },
        { "Shift+F3", "shift-F3" },
        { "Ctrl+F3", "ctrl-F3" },
        // Shift wins, as it does in the key scan.
        { "Shift+Ctrl+F3", "shift-F3" },
        { "F12", "none-F12" },
    };
    Lines expected;
    for (const auto& [key, marker] : cases) {
        TrundoSession::Ended ended = PressKey(key);
        EXPECT_EQ(ended.status, 0) << key << ": " << ended.output;
        expected.push_back(marker);
        // One at a time: presses of two keys within one pulse are keys
        // tapped one after the other, and only the first counts.
        EXPECT_TRUE(m_session.WaitForLaunches(expected.size())) << key << " launched nothing";
    }
    EXPECT_EQ(LaunchesAfterSettling(), expected);
    EXPECT_TRUE(m_session.ConfigWindows().empty()) << "a press opened the window";
    EXPECT_EQ(m_session.CountRunningCopies(), 1);
}

TEST_F(Press, APressWhileTheAboutBoxHoldsTheCopyLaunchesNeitherThenNorAfterward)
{
    StartCopy();
    ASSERT_TRUE(frames::OpenWindow(m_session)) << "the window never opened";
    std::set<std::string> before = frames::MappedWindows(m_session);
    frames::Click(m_session, testsupport::kAbout);
    std::string about = frames::WaitForAlert(m_session, before);
    ASSERT_NE(about, "") << "the About box never came";

    // The keyboard takes the press at once, whatever holds the loop.
    TrundoSession::Ended ended = PressKey("F3");
    EXPECT_EQ(ended.status, 0) << ended.output;
    // A tap counts for nothing only when the loop was held longer than the
    // key state's tap window; the About box held for a moment is the case,
    // and no sentinel can pass while it is open: a settle.
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(frames::DismissAlert(m_session, about)) << "the About box stayed";
    EXPECT_EQ(LaunchesAfterSettling(), Lines {}) << "a press made under the About box launched later";
}

TEST_F(Press, AStreamOfPressesAtTheDesktopsRepeatPaceIsOneHoldAndTapsStillCount)
{
    // As GNOME runs a shortcut's command: at the press, then 500 ms later
    // and every 30 ms while the key is held.
    StartCopy({ { "TRUNDO_TEST_REPEAT_PACE", "500,30" } });
    auto pressAt = [&](std::vector<int> offsets) {
        // The pauses are the case: the presses' pace is what is tested.
        std::vector<std::unique_ptr<Process>> presses;
        auto start = std::chrono::steady_clock::now();
        for (int offset : offsets) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(offset));
            presses.push_back(
                std::make_unique<Process>(std::vector<std::string> { TRUNDO_BINARY, "--press", "F3" }));
        }
        for (auto& press : presses)
            EXPECT_EQ(press->Wait(10s), 0) << "a press was not taken";
    };
    std::vector<int> held { 0 };
    for (int at = 500; at <= 1500; at += 30)
        held.push_back(at);
    pressAt(held);
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3" }) << "a held key's repeats launched again";

    std::filesystem::remove(m_session.LogPath());
    // A person's taps half a second apart, which the desktop's first repeat
    // would also be: each is a launch of its own.
    pressAt({ 0, 500, 1000 });
    EXPECT_TRUE(m_session.WaitForLaunches(3, 5s));
    EXPECT_EQ(LaunchesAfterSettling(), (Lines { "none-F3", "none-F3", "none-F3" }));
}

TEST_F(Press, AnEmptyBindingOfTheRunningCopyLaunchesNothing)
{
    StartCopy();
    EXPECT_EQ(PressKey("Ctrl+F5").status, 0) << "the running copy took the press";
    EXPECT_EQ(LaunchesAfterSettling(), Lines {});
}

TEST(PressWithoutACopy, LaunchesFromTheSettingsFileOnceOrSaysWhyNothingStarted)
{
    enum class Settings { Bound, Missing, Folder };
    struct Case {
        const char* name;
        Settings settings;
        std::string key;
        int status;
        Lines launches;
        std::string said; // a part of the line on stderr
        std::map<std::string, std::string> environment = {};
    };
    const Case cases[] = {
        { "a bound key", Settings::Bound, "F3", 0, { "none-F3" }, "" },
        // A press needs no keyboard: no display, and no input device.
        { "no keyboard to read", Settings::Bound, "F3", 0, { "none-F3" }, "",
            { { "DISPLAY", "" }, { "TRUNDO_KEYBOARD", "evdev" },
                { "TRUNDO_TEST_INPUT_FOLDER", "/nonexistent" } } },
        { "Shift and Ctrl: the Shift group", Settings::Bound, "Shift+Ctrl+F4", 0, { "shift-F4" }, "" },
        { "an empty binding", Settings::Bound, "Ctrl+F5", 1, {}, "Ctrl+F5: nothing is bound to it" },
        { "a binding that cannot start", Settings::Bound, "F6", 1, {}, "F6 \"/nonexistent/program\"" },
        { "no settings file", Settings::Missing, "F3", 1, {}, "no settings file" },
        { "a settings file that cannot be read", Settings::Folder, "F3", 1, {}, "cannot be read" },
    };
    for (const Case& row : cases) {
        TrundoSession session;
        std::vector<std::string> texts = SlotMarkers(session);
        texts[26 + 4] = "";
        texts[5] = "/nonexistent/program";
        if (row.settings == Settings::Bound)
            session.WriteSettings(texts);
        if (row.settings == Settings::Folder) {
            ASSERT_EQ(mkdir(session.Home().SettingsPath().c_str(), 0700), 0);
        }
        std::string errors = session.Home().Root() + "/stderr";
        std::map<std::string, std::string> environment = row.environment;
        environment["ERRORS"] = errors;
        TrundoSession::Ended ended = session.RunCopy(
            { "sh", "-c", "exec \"$0\" --press \"$1\" 2>\"$ERRORS\"", TRUNDO_BINARY, row.key }, environment);
        std::string said = ReadFile(errors).value_or("");
        EXPECT_EQ(ended.status, row.status) << row.name << ": " << said;
        if (row.said.empty()) {
            EXPECT_EQ(said, "") << row.name;
        } else {
            EXPECT_NE(said.find(row.said), std::string::npos) << row.name << ": " << said;
        }
        if (!row.launches.empty()) {
            EXPECT_TRUE(session.WaitForLaunches(row.launches.size())) << row.name;
        }
        // A press of F7 after it, which launches once: once its program has
        // run, and every program of the folder has ended, the first press's
        // launches are all in the log.
        if (row.settings == Settings::Bound) {
            EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY, "--press", "F7" }).status, 0);
            EXPECT_TRUE(WaitUntil([&] {
                Lines lines = session.Launches();
                return !lines.empty() && lines.back() == "none-F7";
            })) << row.name;
            Lines launches = row.launches;
            launches.push_back("none-F7");
            EXPECT_EQ(session.Launches(), launches) << row.name;
        }
        EXPECT_EQ(session.CountRunningCopies(), 0) << row.name << ": a press stayed, or started a copy";
        EXPECT_TRUE(session.ConfigWindows().empty()) << row.name;
        if (row.settings == Settings::Missing) {
            EXPECT_FALSE(Exists(session.Home().SettingsPath())) << "a press wrote the first-start file";
        }
    }
}

TEST(PressWithoutACopy, AKeyThatNamesNoHotkeyIsRefusedWithTheUsage)
{
    TrundoSession session;
    session.WriteSettings(SlotMarkers(session));
    const std::vector<std::string> cases[] = {
        { "F13" },
        { "f3" },
        { "Alt+F3" },
        { "" },
        { "F0" },
        { "F03" },
        { "Ctrl+Shift+F3" },
        { "Shift+" },
        { "F3", "extra" },
        {},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::vector<std::string> argv { TRUNDO_BINARY, "--press" };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string shown = arguments.empty() ? "(none)" : "\"" + arguments.front() + "\"";
        EXPECT_EQ(session.RunCopy(argv).status, 2) << shown;
    }
    // Past a press that launches, any launch of the refused ones would be
    // in the log.
    EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY, "--press", "F7" }).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !session.Launches().empty(); }));
    EXPECT_EQ(session.Launches(), Lines { "none-F7" });
}
