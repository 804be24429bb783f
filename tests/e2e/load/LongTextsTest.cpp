// Binding texts of 10 kB and 500 kB (twice that is as large as a settings
// file may be): the window's program list holds them (a
// row picked there fills the text field, and "Add" stores that text under
// another key), "Save" writes them whole, and a restart loads them whole;
// the hotkey of such a text launches nothing, and that of a real path beside
// them still launches.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A text of length bytes that reads as a path and never repeats briefly.
std::string LongText(size_t length)
{
    std::string text = "/opt/long/";
    for (size_t i = 0; text.size() < length; ++i)
        text += std::to_string(i) + (i % 16 == 15 ? "/" : "-");
    text.resize(length);
    return text;
}

void Step(TrundoSession& session, frames::Point point)
{
    frames::Click(session, point);
    // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
    std::this_thread::sleep_for(300ms);
}

void Key(TrundoSession& session, const std::string& key)
{
    session.X().Xdotool({ "key", key });
    // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
    std::this_thread::sleep_for(200ms);
}

class LongTexts : public testing::TestWithParam<size_t> { };

}

TEST_P(LongTexts, AreShownSavedAndLoadedWhole)
{
    const size_t length = GetParam();
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[0] = LongText(length);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";

    // Shown: the F1 row's text goes from the list into the field, and "Add"
    // puts it under F5.
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    Step(session, frames::ProgramRow(0));
    Step(session, kKeyBar);
    for (int step = 0; step < 4; ++step)
        Key(session, "Down");
    Key(session, "Return");
    Step(session, kAdd);
    Step(session, frames::kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(session)) << "\"Save\" did not close the window:\n"
                                                       << ReadFile(session.OutputPath()).value_or("");
    texts[4] = texts[0];
    const std::string expected = TrundoSession::SettingsBytes(texts);
    bool saved = WaitUntil([&] { return ReadFile(session.Home().SettingsPath()) == expected; });
    EXPECT_TRUE(session.Running().IsRunning()) << "the program ended in its window:\n"
                                               << ReadFile(session.OutputPath()).value_or("");

    // Loaded: after a restart the hotkey works, and the window saves the
    // same bytes again.
    session.Running().Stop();
    session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    // F1's long text names nothing that exists: it launches nothing, harmlessly.
    session.X().Xdotool({ "key", "F1" });
    // A press in the pulse that sees F1's release is not seen, and is
    // tapped again; F3's second launch is the barrier after which anything
    // else the keys launched would have been logged.
    bool launched = session.TapUntil("F3", [&] { return session.Launches().size() >= 1; });
    EXPECT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 2; }));
    EXPECT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "none-F3", "none-F3" }));
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened after the restart";
    Step(session, frames::kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(session));
    bool reloaded = WaitUntil([&] { return ReadFile(session.Home().SettingsPath()) == expected; });
    std::printf(
        "text of %zu bytes: shown and saved whole: %s, loaded and saved again whole: %s, F3 launches: %s\n",
        length, saved ? "yes" : "no", reloaded ? "yes" : "no", launched ? "yes" : "no");
    EXPECT_TRUE(saved) << "the file after \"Save\" does not hold both long texts whole";
    EXPECT_TRUE(reloaded) << "the restarted program did not keep the long texts whole";
    EXPECT_TRUE(launched) << "F3 launched nothing beside the long texts";
    EXPECT_TRUE(session.Running().IsRunning()) << "the program ended:\n"
                                               << ReadFile(session.OutputPath()).value_or("");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongTexts, testing::Values(size_t(10 * 1024), size_t(500 * 1024)),
    [](const auto& paramInfo) { return std::to_string(paramInfo.param) + "Bytes"; });
