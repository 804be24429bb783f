// One user on two displays: each display gets a copy of its own, with its
// own window and its own hotkeys, and a further start reaches the copy of
// the display it was started on, whichever way that display is written.

#include "Barrier.h"
#include "Counts.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace std::chrono_literals;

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
    Barrier barrier(session, 3, "F4");
    barrier.Bind(texts);
    session.WriteSettings(texts);

    Process onFirst({ TRUNDO_BINARY }, { { "DISPLAY", first } }, session.OutputPath());
    ASSERT_TRUE(TrundoSession::WaitUntilListening(onFirst, 10s) && session.CountRunningCopies() == 1)
        << "the first display's copy never registered";
    Process onSecond({ TRUNDO_BINARY }, { { "DISPLAY", second.DisplayName() } }, session.OutputPath());
    // A further start sent before the second copy listens would find no one
    // to hand over to on that display.
    ASSERT_TRUE(TrundoSession::WaitUntilListening(onSecond, 10s) && session.CountRunningCopies() == 2)
        << "the second display's start did not become a copy of its own: "
        << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(onFirst.IsRunning());

    // A further start on the second display, written with a screen number,
    // opens the window there and only there.
    EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY }, { { "DISPLAY", second.DisplayName() + ".0" } }).status, 0);
    auto windowTitle = std::string("^") + kWindowTitle + "$";
    EXPECT_TRUE(WaitUntil([&] { return !second.FindWindows(windowTitle).empty(); }))
        << "the second display's copy never opened its window";
    // The first copy's application takes F4 after any hand-off that reached it.
    ASSERT_TRUE(barrier.Pass(session.X())) << "F4 on the first display launched nothing";
    EXPECT_TRUE(session.X().FindWindows(windowTitle).empty()) << "the first display got the second's window";
    // Both copies read their keyboards now, so F3 below is not pressed too early.
    ASSERT_TRUE(barrier.Pass(second)) << "F4 on the second display launched nothing";

    EXPECT_EQ(session.RunCopy({ TRUNDO_BINARY }, { { "DISPLAY", "unix" + first } }).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !session.X().FindWindows(windowTitle).empty(); }))
        << "the first display's copy never opened its window";
    EXPECT_EQ(second.FindWindows(windowTitle).size(), 1u);
    EXPECT_EQ(session.CountRunningCopies(), 2);

    // Each display's F3 is seen by the copy on that display, once.
    ASSERT_EQ(session.X().Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(session.WaitForLaunches(1)) << "F3 on the first display launched nothing";
    ASSERT_EQ(second.Xdotool({ "key", "F3" }), 0);
    ASSERT_TRUE(session.WaitForLaunches(2)) << "F3 on the second display launched nothing";
    // A second launch of either F3 would come before each display's F4.
    ASSERT_TRUE(barrier.Pass(session.X())) << "F4 on the first display launched nothing";
    ASSERT_TRUE(barrier.Pass(second)) << "F4 on the second display launched nothing";
    std::vector<std::string> launches = session.Launches();
    EXPECT_EQ(launches.size(), 2u);
    EXPECT_EQ(Count(launches, "F3 on " + first), 1u);
    EXPECT_EQ(Count(launches, "F3 on " + second.DisplayName()), 1u);
}
