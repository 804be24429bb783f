// The command line: --help and --version answer and end, any other argument
// is refused with the usage; none of them starts a copy or reaches the one
// that runs.

#include "Barrier.h"
#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUsageLine = "Usage: trundo [--help | --version | --press KEY]\n";

}

TEST(CommandLine, HelpAndVersionAnswerAndAnythingElseIsRefusedWithoutStartingOrReachingACopy)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string stdoutStart; // what stdout begins with
        std::string stderrStart; // what stderr begins with
    };
    const Case cases[] = {
        { { "--help" }, 0, kUsageLine, "" },
        { { "--version" }, 0, "Trundo 1.3\n", "" },
        { { "--bogus" }, 2, "", std::string("trundo: unknown argument \"--bogus\"\n") + kUsageLine },
        { { "-h" }, 2, "", std::string("trundo: unknown argument \"-h\"\n") + kUsageLine },
        { { "conf" }, 2, "", std::string("trundo: unknown argument \"conf\"\n") + kUsageLine },
        { { "--help", "--version" }, 2, "",
            std::string("trundo: unexpected argument \"--version\"\n") + kUsageLine },
        { { "--version", "x" }, 2, "", std::string("trundo: unexpected argument \"x\"\n") + kUsageLine },
        { { "" }, 2, "", std::string("trundo: unknown argument \"\"\n") + kUsageLine },
    };

    // A fresh home first: a start would write the first-start file and open the window.
    {
        TrundoSession fresh;
        for (const Case& row : cases) {
            std::string errors = fresh.Home().Root() + "/stderr";
            std::vector<std::string> argv { "sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERRORS\"", TRUNDO_BINARY };
            argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
            TrundoSession::Ended ended = fresh.RunCopy(argv, { { "ERRORS", errors } });
            std::string errorText = ReadFile(errors).value_or("");
            std::string shown = row.arguments.front() + (row.arguments.size() > 1 ? " ..." : "");
            EXPECT_EQ(ended.status, row.status) << shown;
            EXPECT_EQ(ended.output.substr(0, row.stdoutStart.size()), row.stdoutStart) << shown;
            if (row.stdoutStart.empty()) {
                EXPECT_EQ(ended.output, "") << shown << " wrote on stdout";
            }
            EXPECT_EQ(errorText.substr(0, row.stderrStart.size()), row.stderrStart) << shown;
            if (row.stderrStart.empty()) {
                EXPECT_EQ(errorText, "") << shown << " wrote on stderr";
            }
        }
        EXPECT_FALSE(ReadFile(fresh.Home().SettingsPath())) << "an argument started a first copy";
        EXPECT_FALSE(Exists(fresh.Home().RuntimeHome() + "/app-roster")) << "an argument reached the roster";
        EXPECT_EQ(fresh.CountRunningCopies(), 0);
    }

    // Beside a running copy: a hand-off would open its window.
    TrundoSession session;
    Barrier barrier(session);
    barrier.WriteAsTheOnlyBinding();
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "the copy never listened for hand-offs";
    for (const Case& row : cases) {
        std::vector<std::string> argv { TRUNDO_BINARY };
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        EXPECT_EQ(session.RunCopy(argv).status, row.status) << row.arguments.front();
    }
    // A hand-off reaches the application before the sentinel's key, and the
    // window it would open has its looper by then.
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_TRUE(session.ConfigWindows().empty()) << "an argument handed over to the running copy";
    EXPECT_EQ(CountThreads(session.Running().Pid(), "looper"), 0)
        << "an argument handed over to the running copy";
    EXPECT_EQ(session.CountRunningCopies(), 1);
    // Without arguments, the hand-off still works.
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    EXPECT_TRUE(session.WaitForConfigWindow());
}
