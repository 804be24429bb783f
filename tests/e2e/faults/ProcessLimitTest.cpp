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
#include <memory>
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

// Each case runs trundo as the user nobody under a process limit of its
// own, with F3 bound to a forker: it forks sleepers until the limit stops
// it (bash retries a refused fork, so every process freed is taken again),
// and names its group.
class ProcessLimit : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run trundo as the user nobody";
        m_session = std::make_unique<TrundoSession>();
        m_forkerGroup = m_session->Home().Root() + "/forker.pid";
        m_forkerErrors = m_session->Home().Root() + "/forker.err";
        WriteExecutable(Forker(),
            "#!/bin/bash\necho $$ > '" + m_forkerGroup + "'\nexec 2>> '" + m_forkerErrors
                + "'\nwhile :; do sleep 600 & done\n");
    }

    TrundoSession& Session() { return *m_session; }
    std::string Forker() const { return m_session->Home().Home() + "/bin/forker"; }
    pid_t ForkerGroup() const { return std::stoi(ReadFile(m_forkerGroup).value_or("0")); }

    // Writes texts, with F3 bound to the forker, as the settings, and has
    // every copy run as nobody with room for trundo's threads and a few
    // launches, not more; false when nobody cannot reach the build's trundo.
    bool RunAsNobodyUnderALimit(std::vector<std::string> texts)
    {
        texts.resize(39);
        texts[2] = Forker();
        m_session->WriteSettings(texts);
        int limit = TasksOf(kNobody) + 40;
        m_session->RunAsUser(kNobody, kNoGroup,
            { "prlimit", "--nproc=" + std::to_string(limit) + ":" + std::to_string(limit), "--" });
        return m_session->UserCanRunTrundo();
    }

    // Starts trundo, taps key until the marker it launches has run once,
    // then F3 until the forker meets the limit.
    testing::AssertionResult StartAndReachTheLimit(const std::string& key, const std::string& marker)
    {
        TrundoSession& session = *m_session;
        session.Start();
        if (!session.TapUntil(key, [&] { return Count(session.Launches(), marker) == 1; }))
            return testing::AssertionFailure() << key << " never launched:\n"
                                               << ReadFile(session.OutputPath()).value_or("");
        if (!session.TapUntil("F3", [&] {
                return ReadFile(m_forkerErrors).value_or("").find("Resource temporarily unavailable")
                    != std::string::npos;
            }))
            return testing::AssertionFailure() << "the forker never reached the limit";
        return testing::AssertionSuccess();
    }

private:
    std::unique_ptr<TrundoSession> m_session;
    std::string m_forkerGroup;
    std::string m_forkerErrors;
};

}

TEST_F(ProcessLimit, ALaunchPastTheLimitFailsWithTheReasonAndTrundoGoesOn)
{
    TrundoSession& session = Session();
    std::vector<std::string> texts(39);
    texts[3] = session.Marker("f4");
    if (!RunAsNobodyUnderALimit(texts))
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    ASSERT_TRUE(StartAndReachTheLimit("F4", "f4"));
    Process& running = session.Running();

    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    const std::string reason = "no process could be made: Resource temporarily unavailable";
    bool failed = session.TapUntil("F4", [&] { return output().find(reason) != std::string::npos; });

    // The sleepers go, whatever came of it.
    pid_t group = ForkerGroup();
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

TEST_F(ProcessLimit, AFirstDesktopEntryWithOneProcessLeftFailsWithItsLineAndTrundoGoesOn)
{
    TrundoSession& session = Session();
    // F4 launches a desktop entry, the first use of GIO in this copy.
    std::string folder = session.Home().DataHome() + "/applications";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/trundo-limit.desktop",
        "[Desktop Entry]\nType=Application\nName=Limit\nExec=" + session.Marker("entry") + "\n", 0644);
    std::vector<std::string> texts(39);
    texts[0] = session.Marker("f1");
    texts[3] = "application/x-vnd.trundo-limit";
    if (!RunAsNobodyUnderALimit(texts))
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    ASSERT_TRUE(StartAndReachTheLimit("F1", "f1"));
    Process& running = session.Running();
    pid_t group = ForkerGroup();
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
