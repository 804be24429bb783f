// Bound programs that misbehave: one hangs, one crashes (SIGSEGV on itself),
// one closes its standard streams. Launching them again and again leaves the
// launcher unaffected: the same open descriptors, no zombie children, and
// the next hotkey still launches.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <LaunchEntry.h>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int CountDescriptors(pid_t pid)
{
    int count = 0;
    for ([[maybe_unused]] auto& entry :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// Children of parent that have ended and were never reaped.
int CountZombies(pid_t parent)
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ReadFile("/proc/" + pid + "/stat").value_or("");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

// The three programs, each recording its start in log as "NAME PID".
struct BadPrograms {
    std::string hangs, crashes, closesStreams;
};

BadPrograms WriteBadPrograms(const std::string& folder, const std::string& log)
{
    std::string record = "echo \"$(basename \"$0\") $$\" >> '" + log + "'\n";
    BadPrograms programs { folder + "/hangs", folder + "/crashes", folder + "/closes-streams" };
    WriteExecutable(programs.hangs, "#!/bin/sh\n" + record + "trap '' HUP TERM INT\nexec sleep 600\n");
    WriteExecutable(programs.crashes, "#!/bin/sh\n" + record + "kill -SEGV $$\n");
    WriteExecutable(programs.closesStreams, "#!/bin/sh\nexec 0<&- 1>&- 2>&-\n" + record + "exit 0\n");
    return programs;
}

std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::string text = ReadFile(log).value_or("");
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Ends the hanging programs the test started (they ignore SIGTERM) when it
// ends, however it ends.
struct HangerReaper {
    std::string log;
    ~HangerReaper()
    {
        for (const std::string& line : LogLines(log)) {
            if (line.rfind("hangs ", 0) == 0)
                kill(std::stoi(line.substr(6)), SIGKILL);
        }
    }
};

}

// The real program, driven by its hotkeys. A press launches only after a
// pulse has seen every function key up, so at ten pulses a second one launch
// takes at least two pulses: presses come every 250 ms, which keeps a pulse
// with all keys up between any two even when a pulse is late, and the loop
// stops at its count or its time budget.
TEST(BadPrograms, LeaveTheRunningProgramUnaffected)
{
    TrundoSession session;
    std::string log = session.Home().Root() + "/bad.log";
    BadPrograms programs = WriteBadPrograms(session.Home().Home() + "/bin", log);
    HangerReaper reaper { log };
    std::vector<std::string> texts(39);
    texts[0] = programs.hangs;
    texts[1] = programs.crashes;
    texts[2] = programs.closesStreams;
    texts[3] = session.Marker("none-F4");
    session.WriteSettings(texts);
    pid_t trundo = session.Start().Pid();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";

    // One round first, so that whatever the first launch opens for good is
    // counted in the figure before.
    // Presses 250 ms apart, a tap interval each.
    session.X().Xdotool(
        { "key", "F1", "sleep", "0.25", "key", "F2", "sleep", "0.25", "key", "F3", "sleep", "0.25" });
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 3; }))
        << "the first three presses did not launch";
    // F4's launch comes at a later pulse than the three before it, whose
    // starts are over by then.
    ASSERT_TRUE(session.TapUntil("F4", [&] { return session.Launches().size() >= 1; }))
        << "F4 launched nothing";
    int descriptorsBefore = CountDescriptors(trundo);
    // A tap interval after F4, as between any two presses of the case.
    std::this_thread::sleep_for(250ms);

    constexpr int kPresses = 240;
    constexpr int kBurst = 24;
    const auto budget = Clock::now() + 90s;
    int presses = 3;
    while (presses < 3 + kPresses && Clock::now() < budget) {
        std::vector<std::string> burst;
        for (int i = 0; i < kBurst; ++i, ++presses) {
            // Presses 250 ms apart, a tap interval each.
            burst.insert(burst.end(), { "key", "F" + std::to_string(1 + presses % 3), "sleep", "0.25" });
        }
        ASSERT_EQ(session.X().Xdotool(burst), 0);
    }
    bool allLaunched = WaitUntil([&] { return int(LogLines(log).size()) >= presses; });
    // F4 again: an extra launch of the presses before, and whatever their
    // starts opened, would come before it.
    bool stillLaunches = session.TapUntil("F4", [&] { return session.Launches().size() >= 2; });
    int launches = int(LogLines(log).size());
    // A launch's own descriptors close soon after it; a leaked one stays.
    WaitUntil([&] { return CountDescriptors(trundo) <= descriptorsBefore; });
    int descriptorsAfter = CountDescriptors(trundo);
    // A child that has just ended is reaped soon after; one never reaped stays.
    WaitUntil([&] { return CountZombies(trundo) == 0; });
    int zombies = CountZombies(trundo);
    std::printf("presses: %d, launches of the hanging, crashing and stream-closing programs: %d, descriptors "
                "before: %d, after: %d, zombie children: %d, F4 launches afterwards: %s\n",
        presses, launches, descriptorsBefore, descriptorsAfter, zombies, stillLaunches ? "yes" : "no");
    EXPECT_TRUE(allLaunched) << "only " << launches << " of " << presses << " presses launched";
    EXPECT_EQ(launches, presses);
    EXPECT_GE(presses, 3 + kPresses / 2) << "the time budget ran out early";
    EXPECT_LE(descriptorsAfter, descriptorsBefore) << "descriptors leaked";
    EXPECT_EQ(zombies, 0);
    EXPECT_TRUE(stillLaunches) << "F4 launched nothing after the misbehaving programs";
    EXPECT_TRUE(session.Running().IsRunning());
}

// A thousand launches are beyond the hotkeys' five a second in a test's
// time, so the launcher's own code (LaunchEntry, as every pulse calls it)
// starts them here in a loop, in this process, and the same figures are
// taken of this process.
TEST(BadPrograms, AThousandLaunchesLeaveNoDescriptorAndNoZombie)
{
    TempHome home;
    std::string log = home.Root() + "/bad.log";
    BadPrograms programs = WriteBadPrograms(home.Home(), log);
    HangerReaper reaper { log };
    const std::string order[] = { programs.hangs, programs.crashes, programs.closesStreams };
    LaunchEntry(order[0].c_str());
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 1; }));
    int descriptorsBefore = CountDescriptors(getpid());

    constexpr int kLaunches = 1000;
    int launched = 1;
    for (; launched < kLaunches; ++launched)
        LaunchEntry(order[launched % 3].c_str());
    bool allStarted = WaitUntil([&] { return int(LogLines(log).size()) >= kLaunches; }, 30s);
    int starts = int(LogLines(log).size());
    int descriptorsAfter = CountDescriptors(getpid());
    int zombies = CountZombies(getpid());
    std::printf(
        "launches: %d, programs that started: %d, descriptors before: %d, after: %d, zombie children: %d\n",
        launched, starts, descriptorsBefore, descriptorsAfter, zombies);
    EXPECT_TRUE(allStarted) << "only " << starts << " of " << kLaunches << " programs started";
    EXPECT_LE(descriptorsAfter, descriptorsBefore) << "descriptors leaked";
    EXPECT_EQ(zombies, 0);
}
