// Whatever alert is open, SIGTERM, SIGINT and SIGHUP end trundo as "Quit"
// does (status 0, the roster's socket gone), a second signal too; and a
// failure's alert leaves the hotkeys working.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

enum class OpenAlert { StartupFailure, AboutBox };

struct SignalCase {
    OpenAlert alert;
    int signal;
    int times;
};

void PrintTo(const SignalCase& row, std::ostream* out)
{
    *out << (row.alert == OpenAlert::StartupFailure ? "StartupFailure" : "AboutBox") << "_"
         << sigabbrev_np(row.signal) << "x" << row.times;
}

class SignalsUnderAlerts : public testing::TestWithParam<SignalCase> { };

}

TEST_P(SignalsUnderAlerts, EndTrundoAsQuitDoesWithTheSocketRemoved)
{
    const SignalCase& row = GetParam();
    TrundoSession session;
    if (row.alert == OpenAlert::StartupFailure) {
        // A folder where the settings file should be: unreadable, whoever runs.
        ASSERT_EQ(mkdir(session.Home().SettingsPath().c_str(), 0700), 0);
    } else {
        session.WriteSettings({ "/bin/true" });
    }
    Process& running = session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened";
    std::set<std::string> before;
    if (row.alert == OpenAlert::AboutBox) {
        ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
        before = frames::MappedWindows(session);
        frames::Click(session, kAbout);
    }
    ASSERT_NE(frames::WaitForAlert(session, before), "") << "no alert came";

    for (int time = 0; time < row.times; ++time)
        running.Signal(row.signal);
    std::optional<int> status = running.Wait(5s);
    ASSERT_TRUE(status) << strsignal(row.signal) << " did not end trundo under the alert";
    EXPECT_EQ(*status, 0) << "128 + N: signal N ended it\n" << ReadFile(session.OutputPath()).value_or("");
    EXPECT_FALSE(Exists(session.RosterSocket())) << "the socket was left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalsUnderAlerts,
    testing::Values(SignalCase { OpenAlert::StartupFailure, SIGTERM, 1 },
        SignalCase { OpenAlert::StartupFailure, SIGINT, 1 },
        SignalCase { OpenAlert::StartupFailure, SIGHUP, 1 }, SignalCase { OpenAlert::AboutBox, SIGTERM, 1 },
        SignalCase { OpenAlert::AboutBox, SIGINT, 1 }, SignalCase { OpenAlert::AboutBox, SIGHUP, 1 },
        SignalCase { OpenAlert::StartupFailure, SIGTERM, 2 },
        SignalCase { OpenAlert::AboutBox, SIGTERM, 2 }));

TEST(KeysUnderAlerts, TheFirstStartsFailureAlertLeavesTheLoopAndTheHotkeysWorking)
{
    // No file may grow past 40 bytes (the roster's records fit, the 71 of
    // the settings file do not): the first start's file cannot be written, the alert
    // says so, and the keys work as that file would have made them, with
    // Ctrl+F12 starting trundo again, which opens the window.
    TrundoSession session;
    session.RunAsUser(0, 0, { "prlimit", "--fsize=40:40", "--" });
    session.Start();
    std::string alert = frames::WaitForAlert(session, {});
    ASSERT_NE(alert, "") << "the failed first start showed no alert";
    // The first start's window opens beside the alert, not after it.
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the window waited for the alert";
    frames::Click(session, kCancel);
    ASSERT_TRUE(frames::WaitForWindowToClose(session)) << "\"Cancel\" left the window open";

    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        session.X().Xdotool({ "key", "ctrl+F12" });
        opened = session.WaitForConfigWindow(1s);
    }
    EXPECT_TRUE(opened) << "Ctrl+F12 did nothing while the alert was open:\n"
                        << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(frames::MappedWindows(session).count(alert)) << "the alert is no longer open";
}

TEST(KeysUnderAlerts, AFailedSavesAlertLeavesTheHotkeysWorking)
{
    TrundoSession session;
    // F6's text alone is longer than the file-size limit: every save fails.
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("f3");
    texts[5] = "/opt/" + std::string(1500, 'x');
    session.WriteSettings(texts);
    session.RunAsUser(0, 0, { "prlimit", "--fsize=1000:1000", "--" });
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened";
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    std::set<std::string> before = frames::MappedWindows(session);
    frames::Click(session, kSave);
    ASSERT_NE(frames::WaitForAlert(session, before), "") << "the failed save showed no alert";

    bool launched = false;
    for (int attempt = 0; attempt < 10 && !launched; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        launched = session.WaitForLaunches(1, 1s);
    }
    EXPECT_TRUE(launched) << "F3 launched nothing while the failed save's alert was open";
}
