// One user on two displays: each display gets a copy of its own, with its
// own window and its own hotkeys, and a further start reaches the copy of
// the display it was started on, whichever way that display is written.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Counts the log's lines that are exactly line.
size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}

TEST(Displays, EachDisplayOfOneUserHasItsOwnCopyWindowAndHotkeys)
{
    TrundoSession session;
    Xvfb second;
    const std::string first = session.X().DisplayName();
    // F3 starts a program that logs the display it was started on.
    std::string marker = session.Home().Home() + "/bin/which-display";
    WriteExecutable(marker, "#!/bin/sh\necho \"F3 on $DISPLAY\" >> '" + session.LogPath() + "'\n");
    std::vector<std::string> texts(39);
    texts[2] = marker;
    session.WriteSettings(texts);

    Process onFirst({ TRUNDO_BINARY }, { { "DISPLAY", first } }, session.OutputPath());
    ASSERT_TRUE(WaitUntil([&] {
        return session.CountRunningCopies() == 1 && Exists(session.RosterSocket());
    })) << "the first display's copy never registered";
    Process onSecond({ TRUNDO_BINARY }, { { "DISPLAY", second.DisplayName() } }, session.OutputPath());
    ASSERT_TRUE(WaitUntil([&] { return session.CountRunningCopies() == 2; }))
        << "the second display's start did not become a copy of its own: "
        << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(onFirst.IsRunning());

    // A further start on the second display, written with a screen number,
    // opens the window there and only there.
    EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY }, { { "DISPLAY", second.DisplayName() + ".0" } }).status, 0);
    auto windowTitle = std::string("^") + kWindowTitle + "$";
    EXPECT_TRUE(WaitUntil([&] { return !second.FindWindows(windowTitle).empty(); }))
        << "the second display's copy never opened its window";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(session.X().FindWindows(windowTitle).empty()) << "the first display got the second's window";

    EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY }, { { "DISPLAY", "unix" + first } }).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !session.X().FindWindows(windowTitle).empty(); }))
        << "the first display's copy never opened its window";
    EXPECT_EQ(second.FindWindows(windowTitle).size(), 1u);
    EXPECT_EQ(session.CountRunningCopies(), 2);

    // Each display's F3 is seen by the copy on that display, once.
    ASSERT_EQ(session.X().Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(session.WaitForLaunches(1)) << "F3 on the first display launched nothing";
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(second.Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(session.WaitForLaunches(2)) << "F3 on the second display launched nothing";
    std::this_thread::sleep_for(600ms);
    std::vector<std::string> launches = session.Launches();
    EXPECT_EQ(launches.size(), 2u);
    EXPECT_EQ(Count(launches, "F3 on " + first), 1u);
    EXPECT_EQ(Count(launches, "F3 on " + second.DisplayName()), 1u);
}
