// A thousand further copies of the program, fifty at a time: each hands
// "conf" to the running copy and exits 0, and in the end one copy runs and
// one window is open.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Running trundo processes of this test's home (zombies not counted).
int CountRunningCopies(const std::string& home)
{
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char target[4096];
        ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, size_t(length)) != TRUNDO_BINARY)
            continue;
        std::string environment = ReadFile("/proc/" + pid + "/environ").value_or("");
        std::string state = ReadFile("/proc/" + pid + "/stat").value_or("");
        bool zombie = state.find(") Z") != std::string::npos;
        if (!zombie && environment.find("HOME=" + home + '\0') != std::string::npos)
            ++count;
    }
    closedir(proc);
    return count;
}

}

TEST(FurtherCopies, AThousandInBurstsOfFiftyLeaveOneWindowAndOneRunningCopy)
{
    TrundoSession session;
    session.WriteSettings({});
    session.Start();
    std::this_thread::sleep_for(700ms);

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
    std::this_thread::sleep_for(700ms);
    int running = CountRunningCopies(session.Home().Home());
    size_t windows = session.ConfigWindows().size();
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
