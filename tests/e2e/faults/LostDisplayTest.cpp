// The X server dies under the running program, with its window closed, open,
// and with the About box up: the program ends at once with status 0 (no hang, no signal, no core
// dump), and a program it launched earlier goes on running.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// One parameterized test runs once for each window state, each time with its own session. It
// launches a sleeping program by key and notes its pid, brings the window into the state, then
// kills the X server and times the exit. The sleeper has to be started first, because the key
// press needs the living X server.
enum class WindowState { Closed, Open, AboutBoxOpen };

const char* NameOf(WindowState state)
{
    switch (state) {
    case WindowState::Closed:
        return "Closed";
    case WindowState::Open:
        return "Open";
    default:
        return "AboutBoxOpen";
    }
}

// The state letter follows the parenthesised name in the stat line: "812 (sleep) S" is alive, "812
// (sleep) Z" is a zombie, which keeps its entry though it has ended. A missing entry reads as
// empty, so as dead.
bool IsAlive(pid_t pid)
{
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    return !stat.empty() && stat.find(") Z") == std::string::npos;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the enum's namespace.
void PrintTo(WindowState state, std::ostream* out)
{
    *out << NameOf(state);
}

class LostDisplay : public testing::TestWithParam<WindowState> { };

}

TEST_P(LostDisplay, EndsTheProgramAtOnceWithStatusZeroAndSparesWhatItLaunched)
{
    TrundoSession session;
    std::string pidFile = session.Home().Root() + "/sleeper.pid";
    std::string sleeper = session.Home().Home() + "/bin/sleeper";
    // exec keeps the shell's pid, so the number written is that of sleep itself.
    WriteExecutable(sleeper, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 60\n");
    std::vector<std::string> texts(39);
    // Slots count from zero: index 2 is F3.
    texts[2] = sleeper;
    session.WriteSettings(texts);
    session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    session.X().Xdotool({ "key", "F3" });
    // The shell creates the file before echo fills it; the newline shows that the whole number is
    // there for stoi.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(pidFile).value_or("").find('\n') != std::string::npos; }))
        << "F3 never launched the sleeping program";
    pid_t launched = std::stoi(*ReadFile(pidFile));
    if (GetParam() != WindowState::Closed) {
        ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    }
    if (GetParam() == WindowState::AboutBoxOpen) {
        // The About box holds the application's thread in its Go until dismissed.
        size_t before = session.X().FindWindows(".*").size();
        frames::Click(session, kAbout);
        ASSERT_TRUE(WaitUntil([&] { return session.X().FindWindows(".*").size() > before; }))
            << "\"About\" showed no box";
    }

    auto killed = Clock::now();
    session.X().Kill();
    auto status = session.Running().Wait(1s);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    // Looked up before the assertions, so that the printed line has it even when one of them ends
    // the test.
    bool alive = IsAlive(launched);
    std::printf("%s: ended %s after the X server died (%lld ms), status %d, launched program running: %s\n",
        NameOf(GetParam()), status ? "within a second" : "NOT", static_cast<long long>(took.count()),
        status.value_or(-1), alive ? "yes" : "no");
    ASSERT_TRUE(status.has_value()) << "trundo still ran a second after its X server died";
    EXPECT_EQ(*status, 0) << "the exit status (128 + N means signal N ended it):\n"
                          << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(alive) << "the program launched before ended with the X server";
    kill(launched, SIGKILL);
}

// The names become the last part of each test's name, as in Window/LostDisplay.<test>/Closed, so
// they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Window, LostDisplay,
    testing::Values(WindowState::Closed, WindowState::Open, WindowState::AboutBoxOpen),
    [](const auto& paramInfo) { return std::string(NameOf(paramInfo.param)); });
