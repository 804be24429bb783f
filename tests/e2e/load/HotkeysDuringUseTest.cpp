// Hotkeys pressed in bursts while the configuration window opens and commits
// "Use" again and again: every press launches its slot's program exactly
// once, whatever the commit is doing to the table at that moment.

#include "Counts.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kGroups[] = { "", "shift+", "ctrl+" };

// The marker name of slot (group, key): "g0-F1" .. "g2-F12".
std::string SlotName(int group, int key)
{
    return "g" + std::to_string(group) + "-F" + std::to_string(key + 1);
}

}

// The rhythm: a press launches only at a pulse after one that saw every
// function key up, whichever key it is, so at ten pulses a second no rhythm
// beats one launch per 200 ms. Presses come every 250 ms, which leaves a
// quiet pulse between any two even when a pulse is 50 ms late (as when the
// application builds the window); they walk round all 36 slots so that each
// lands on a different key or group than the one before. The 2000 presses
// take a little over eight minutes at that rate; the time budget only keeps a
// stuck run from going on for ever.
TEST(HotkeysDuringUse, EveryPressLaunchesExactlyOnceWhileTheWindowCommits)
{
    TrundoSession session;
    std::vector<std::string> texts(39);
    for (int group = 0; group < 3; ++group) {
        for (int key = 0; key < 12; ++key)
            texts[size_t(group * 13 + key)] = session.Marker(SlotName(group, key));
    }
    session.WriteSettings(texts);
    session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";

    std::atomic<bool> pressing { true };
    std::atomic<int> commits { 0 }, windowFailures { 0 };
    std::thread window([&] {
        while (pressing) {
            if (!frames::OpenWindow(session)) {
                ++windowFailures;
                continue;
            }
            frames::Click(session, frames::kUse);
            if (frames::WaitForWindowToClose(session))
                ++commits;
            else
                ++windowFailures;
        }
    });

    constexpr int kPresses = 2000;
    constexpr int kBurst = 36;
    const auto budget = Clock::now() + 660s;
    std::map<std::string, int> pressed;
    int presses = 0;
    while (presses < kPresses && Clock::now() < budget) {
        std::vector<std::string> burst;
        for (int i = 0; i < kBurst && presses < kPresses; ++i, ++presses) {
            int slot = presses % 36;
            int group = slot / 12, key = slot % 12;
            // The rhythm of the presses is the case (see above).
            burst.insert(burst.end(),
                { "key", std::string(kGroups[group]) + "F" + std::to_string(key + 1), "sleep", "0.25" });
            ++pressed[SlotName(group, key)];
        }
        if (session.X().Xdotool(burst) != 0)
            break;
    }
    pressing = false;
    window.join();
    bool allLaunched = session.WaitForLaunches(size_t(presses));
    // F1 once more: an extra launch of the presses before would stand
    // before its launch, which is then left out of the count.
    const std::string sentinel = SlotName(0, 0);
    EXPECT_TRUE(session.TapUntil("F1", [&] {
        return int(Count(session.Launches(), sentinel)) > pressed[sentinel];
    })) << "F1 launched nothing after the presses";
    EXPECT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
    std::map<std::string, int> launched;
    for (const std::string& name : session.Launches())
        ++launched[name];
    if (--launched[sentinel] == 0)
        launched.erase(sentinel);
    int launches = int(session.Launches().size()) - 1;
    std::printf("presses: %d, launches: %d, \"Use\" commits meanwhile: %d, window rounds that failed: %d\n",
        presses, launches, commits.load(), windowFailures.load());
    EXPECT_TRUE(allLaunched) << launches << " launches for " << presses << " presses";
    EXPECT_EQ(launches, presses);
    EXPECT_EQ(launched, pressed) << "some slot launched more or less often than it was pressed";
    EXPECT_EQ(presses, kPresses) << "the time budget ran out early";
    EXPECT_GT(commits, 10) << "the window hardly committed while the keys were pressed";
    EXPECT_EQ(windowFailures, 0);
    EXPECT_TRUE(session.Running().IsRunning());
}
