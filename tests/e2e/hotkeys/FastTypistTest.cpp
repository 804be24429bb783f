// A key pressed again and again as fast as a quick typist does, faster than
// the key's release and next press can fall in different pulses: every press
// launches once.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

TEST(FastTypist, EveryPressOfAKeyHeldAndPressedAgainLaunchesOnce)
{
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    texts[3] = session.Marker("none-F4");
    session.WriteSettings(texts);
    session.Start();
    bool listening = false;
    for (int attempt = 0; attempt < 10 && !listening; ++attempt) {
        ASSERT_TRUE(session.Running().IsRunning()) << "trundo ended at start";
        session.X().Xdotool({ "key", "F3" });
        listening = session.WaitForLaunches(1, 1s);
    }
    ASSERT_TRUE(listening) << "trundo never started F3's program";

    // Held 160 ms, up 60 ms: a press every 2.2 pulses, each release and the
    // next press often between the same two pulses. The first press follows
    // the start-up taps by more than two pulses.
    constexpr int kPresses = 30;
    std::vector<std::string> presses { "sleep", "0.3" };
    for (int press = 0; press < kPresses; ++press)
        presses.insert(presses.end(), { "keydown", "F3", "sleep", "0.16", "keyup", "F3", "sleep", "0.06" });
    ASSERT_EQ(session.X().Xdotool(presses), 0);
    // A barrier: F4, tapped after a pause longer than a pulse, launches its
    // own program after every launch of the presses.
    ASSERT_EQ(session.X().Xdotool({ "sleep", "0.3", "key", "F4" }), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<std::string> launches = session.Launches();
        return std::find(launches.begin(), launches.end(), "none-F4") != launches.end();
    })) << "the barrier's F4 never launched";
    std::vector<std::string> launches = session.Launches();
    long launchesOfF3 = std::count(launches.begin(), launches.end(), "none-F3") - 1;
    EXPECT_EQ(launchesOfF3, kPresses) << launchesOfF3 << " launches for " << kPresses << " presses";
}
