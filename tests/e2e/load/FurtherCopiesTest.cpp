// A thousand further copies of the program, fifty at a time: each hands
// "conf" to the running copy and exits 0, and in the end one copy runs and
// one window is open.

#include "Barrier.h"
#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(FurtherCopies, AThousandInBurstsOfFiftyLeaveOneWindowAndOneRunningCopy)
{
    TrundoSession session;
    Barrier barrier(session);
    barrier.WriteAsTheOnlyBinding();
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";

    constexpr int kCopies = 1000;
    constexpr int kBurst = 50;
    const auto budget = Clock::now() + 100s;
    int started = 0, exitedZero = 0, failed = 0, hung = 0;
    while (started < kCopies && Clock::now() < budget) {
        std::vector<std::unique_ptr<Process>> burst;
        for (int i = 0; i < kBurst; ++i, ++started)
            burst.push_back(std::make_unique<Process>(std::vector<std::string> { TRUNDO_BINARY },
                std::map<std::string, std::string> {}, session.OutputPath()));
        for (auto& copy : burst) {
            auto status = copy->Wait(10s);
            if (!status)
                ++hung;
            else if (*status == 0)
                ++exitedZero;
            else
                ++failed;
        }
    }
    // Every hand-off reached the application before the sentinel's key: a
    // second window would have its looper by then.
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    int running = session.CountRunningCopies();
    size_t windows = session.ConfigWindows().size();
    EXPECT_EQ(CountThreads(session.Running().Pid(), "looper"), 1);
    std::printf(
        "further copies: %d, exited 0: %d, other status: %d, still running after 10 s: %d; running copies "
        "afterwards: %d, windows: %zu\n",
        started, exitedZero, failed, hung, running, windows);
    EXPECT_EQ(started, kCopies) << "the time budget ran out";
    EXPECT_EQ(exitedZero, started);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(windows, 1u);
    EXPECT_TRUE(session.Running().IsRunning());
}
