// SIGTERM, SIGINT and SIGHUP end trundo as its "Quit" button does: the
// window closes, nothing is committed or saved, the roster's socket goes,
// and the process ends with status 0.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

TEST(QuitSignals, EachEndsTrundoLikeQuitWithTheWindowOpenAndAnEditPending)
{
    for (int number : { SIGTERM, SIGINT, SIGHUP }) {
        TrundoSession session;
        std::vector<std::string> texts(39);
        texts[0] = "/bin/true";
        session.WriteSettings(texts);
        std::string before = *ReadFile(session.Home().SettingsPath());
        Process& running = session.Start();
        ASSERT_TRUE(session.WaitForRosterSocket()) << "the copy never made its socket";
        ASSERT_EQ(session.RunFurtherCopy(), 0);
        ASSERT_TRUE(session.WaitForConfigWindow()) << strsignal(number);

        // An edit that only "Save" or "Use" would commit: F1's text replaced.
        session.X().Xdotool(
            { "mousemove", std::to_string(ProgramRow(0).x), std::to_string(ProgramRow(0).y), "click", "1" });
        session.X().Xdotool({ "mousemove", std::to_string(kField.x), std::to_string(kField.y), "click",
            "--repeat", "3", "1" });
        session.X().Xdotool({ "type", "/bin/false" });
        session.X().Xdotool({ "mousemove", std::to_string(kAdd.x), std::to_string(kAdd.y), "click", "1" });

        running.Signal(number);
        std::optional<int> status = running.Wait(10s);
        ASSERT_TRUE(status) << strsignal(number) << " did not end trundo";
        EXPECT_EQ(*status, 0) << strsignal(number);
        EXPECT_TRUE(session.ConfigWindows().empty()) << strsignal(number) << " left the window open";
        EXPECT_FALSE(Exists(session.RosterSocket())) << strsignal(number) << " left the socket behind";
        EXPECT_EQ(ReadFile(session.Home().SettingsPath()), before) << strsignal(number) << " saved the edit";

        // The next start is a start, not a hand-off to a copy that is gone.
        session.Start();
        EXPECT_TRUE(session.WaitForRosterSocket()) << "no copy started after " << strsignal(number);
        EXPECT_EQ(session.CountRunningCopies(), 1);
    }
}
