// A start on the display of a running copy hands over to it whichever way
// the display is written, so one key press launches once.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace testsupport;

TEST(DisplaySpellings, EverySpellingOfTheRunningCopysDisplayHandsOverToIt)
{
    TrundoSession session;
    const std::string display = session.X().DisplayName(); // ":N"
    std::string number = display.substr(1);
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("f3");
    texts[3] = session.Marker("f4");
    session.WriteSettings(texts);
    session.Start(TRUNDO_BINARY, { { "DISPLAY", display } });
    ASSERT_TRUE(session.WaitUntilListening()) << "the first copy never listened";

    for (const std::string& spelling : { "unix/:" + number, "unix:" + number, ":" + number + ".0" }) {
        TrundoSession::Ended further = session.RunCopy({ TRUNDO_BINARY }, { { "DISPLAY", spelling } });
        EXPECT_EQ(further.status, 0) << spelling << ": " << further.output;
        EXPECT_EQ(session.CountRunningCopies(), 1) << spelling << " started a second copy";
    }

    // The hand-offs opened the window; keys tapped while it loads may be
    // missed, so F3 is tapped until it launches, and then forgotten.
    ASSERT_TRUE(session.WaitForConfigWindow()) << "no hand-off opened the window";
    bool listening = false;
    for (int attempt = 0; attempt < 10 && !listening; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        listening = session.WaitForLaunches(1, std::chrono::seconds(1));
    }
    ASSERT_TRUE(listening) << "F3 never launched: " << ReadFile(session.OutputPath()).value_or("");
    ASSERT_TRUE(WaitUntil([&] { return Exists(session.LogPath()); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the latch re-arms once all keys are up
    std::filesystem::remove(session.LogPath());

    // One press, one launch; F4's launch is the barrier after which a
    // second copy's F3 would have shown.
    ASSERT_EQ(session.X().Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(session.WaitForLaunches(1)) << "F3 launched nothing";
    // A tap in the pulse that saw F3 go up does not count: F4 is tapped
    // until it launches.
    auto f4Launched = [&] {
        auto lines = session.Launches();
        return std::find(lines.begin(), lines.end(), "f4") != lines.end();
    };
    for (int attempt = 0; attempt < 10 && !f4Launched(); ++attempt) {
        session.X().Xdotool({ "key", "F4" });
        WaitUntil(f4Launched, std::chrono::seconds(1));
    }
    ASSERT_TRUE(f4Launched()) << "F4 launched nothing";
    auto lines = session.Launches();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "f3"), 1);
}
