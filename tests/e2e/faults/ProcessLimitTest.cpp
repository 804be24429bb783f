// With the user's process limit reached (a bound program forks until it
// cannot), a launch is a failed launch with the system's reason: trundo
// goes on, opens nothing as a document, and launches again once processes
// are free. Run as the user nobody under a limit of its own.

#include "Counts.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kNobody = 65534;
constexpr unsigned kNoGroup = 65534;

// The tasks (threads count against the limit) that run as uid now.
int TasksOf(unsigned uid)
{
    int count = 0;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat info;
        if (stat(process.path().c_str(), &info) != 0 || info.st_uid != uid)
            continue;
        std::error_code taskError;
        for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", taskError)) {
            (void)task;
            ++count;
        }
    }
    return count;
}

}

TEST(ProcessLimit, ALaunchPastTheLimitFailsWithTheReasonAndTrundoGoesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run trundo as the user nobody";
    TrundoSession session;
    std::string home = session.Home().Home();
    // F3 forks sleepers until the limit stops it (bash retries a refused
    // fork, so every process freed is taken again); it names its group.
    std::string forker = home + "/bin/forker";
    std::string forkerGroup = session.Home().Root() + "/forker.pid";
    std::string forkerErrors = session.Home().Root() + "/forker.err";
    WriteExecutable(forker,
        "#!/bin/bash\necho $$ > '" + forkerGroup + "'\nexec 2>> '" + forkerErrors
            + "'\nwhile :; do sleep 600 & done\n");
    std::vector<std::string> texts(39);
    texts[2] = forker;
    texts[3] = session.Marker("f4");
    session.WriteSettings(texts);
    // Room for trundo's threads and a few launches, not more.
    int limit = TasksOf(kNobody) + 40;
    session.RunAsUser(kNobody, kNoGroup,
        { "prlimit", "--nproc=" + std::to_string(limit) + ":" + std::to_string(limit), "--" });
    if (!session.UserCanRunTrundo())
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    Process& running = session.Start();
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Count(session.Launches(), "f4") == 1; }))
        << "F4 never launched:\n"
        << ReadFile(session.OutputPath()).value_or("");

    ASSERT_TRUE(session.TapUntil("F3", [&] {
        return ReadFile(forkerErrors).value_or("").find("Resource temporarily unavailable")
            != std::string::npos;
    })) << "the forker never reached the limit";
    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    const std::string reason = "no process could be made: Resource temporarily unavailable";
    bool failed = session.TapUntil("F4", [&] { return output().find(reason) != std::string::npos; });

    // The sleepers go, whatever came of it.
    pid_t group = std::stoi(ReadFile(forkerGroup).value_or("0"));
    ASSERT_GT(group, 1);
    kill(-group, SIGKILL);
    EXPECT_TRUE(failed) << "F4 past the limit gave no line with the system's reason:\n" << output();
    ASSERT_TRUE(running.IsRunning()) << "trundo ended at the limit:\n" << output();

    // trundo goes on: with processes free again, F4 launches.
    size_t before = Count(session.Launches(), "f4");
    EXPECT_TRUE(session.TapUntil("F4", [&] { return Count(session.Launches(), "f4") > before; }))
        << "F4 launched nothing once processes were free:\n"
        << output();
    EXPECT_TRUE(running.IsRunning());
    EXPECT_EQ(output().find("opened"), std::string::npos);
}

TEST(ProcessLimit, AFirstDesktopEntryWithOneProcessLeftFailsWithItsLineAndTrundoGoesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run trundo as the user nobody";
    TrundoSession session;
    std::string home = session.Home().Home();
    std::string forker = home + "/bin/forker";
    std::string forkerGroup = session.Home().Root() + "/forker.pid";
    std::string forkerErrors = session.Home().Root() + "/forker.err";
    WriteExecutable(forker,
        "#!/bin/bash\necho $$ > '" + forkerGroup + "'\nexec 2>> '" + forkerErrors
            + "'\nwhile :; do sleep 600 & done\n");
    // F4 launches a desktop entry, the first use of GIO in this copy.
    std::string folder = session.Home().DataHome() + "/applications";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/trundo-limit.desktop",
        "[Desktop Entry]\nType=Application\nName=Limit\nExec=" + session.Marker("entry") + "\n", 0644);
    std::vector<std::string> texts(39);
    texts[0] = session.Marker("f1");
    texts[2] = forker;
    texts[3] = "application/x-vnd.trundo-limit";
    session.WriteSettings(texts);
    int limit = TasksOf(kNobody) + 40;
    session.RunAsUser(kNobody, kNoGroup,
        { "prlimit", "--nproc=" + std::to_string(limit) + ":" + std::to_string(limit), "--" });
    if (!session.UserCanRunTrundo())
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    Process& running = session.Start();
    ASSERT_TRUE(session.TapUntil("F1", [&] { return Count(session.Launches(), "f1") == 1; }))
        << "F1 never launched:\n"
        << ReadFile(session.OutputPath()).value_or("");

    ASSERT_TRUE(session.TapUntil("F3", [&] {
        return ReadFile(forkerErrors).value_or("").find("Resource temporarily unavailable")
            != std::string::npos;
    })) << "the forker never reached the limit";
    pid_t group = std::stoi(ReadFile(forkerGroup).value_or("0"));
    ASSERT_GT(group, 1);
    // The forker goes, and its sleepers stay: one process is left, which
    // the launch's own thread takes; whatever else the launch needs finds
    // none. (The forker stops counting once it is reaped.)
    ASSERT_EQ(kill(group, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile("/proc/" + std::to_string(group) + "/stat"); }))
        << "the forker was never reaped";

    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    // One line, with the system's reason.
    const std::string line = "trundo: F4 \"application/x-vnd.trundo-limit\": ";
    bool failed = session.TapUntil("F4", [&] { return output().find(line) != std::string::npos; });
    kill(-group, SIGKILL);
    EXPECT_TRUE(failed) << "F4 with one process left gave no line:\n" << output();
    EXPECT_EQ(Count(output(), line), 1u) << output();
    EXPECT_NE(output().find("Resource temporarily unavailable"), std::string::npos) << output();
    ASSERT_TRUE(running.IsRunning()) << "trundo ended at the limit:\n" << output();

    // trundo goes on: with processes free again, the entry launches.
    EXPECT_TRUE(session.TapUntil("F4", [&] { return Count(session.Launches(), "entry") == 1; }))
        << "F4 launched nothing once processes were free:\n"
        << output();
    EXPECT_TRUE(running.IsRunning());
}
