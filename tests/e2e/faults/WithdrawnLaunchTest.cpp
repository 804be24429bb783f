// A launch reported as failed never starts later: with a session bus that
// accepts connections and never answers, a desktop entry's launch is
// withdrawn at its deadline, and when the bus goes away nothing starts.

#include "Counts.h"
#include "Files.h"
#include "SilentBus.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace testsupport;
using namespace std::chrono_literals;

TEST(WithdrawnLaunch, AnEntryReportedAsFailedDoesNotStartWhenTheSilentBusGoesAway)
{
    TrundoSession session;
    SilentBus bus(session.Home().Root() + "/silent-bus");
    ASSERT_TRUE(bus.IsListening());

    std::string folder = session.Home().DataHome() + "/applications";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/trundo-marker.desktop",
        "[Desktop Entry]\nType=Application\nName=Marker\nExec=" + session.Marker("entry-F4") + "\n");
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    texts[3] = "application/x-vnd.trundo-marker";
    session.WriteSettings(texts);
    session.Start(TRUNDO_BINARY, { { "DBUS_SESSION_BUS_ADDRESS", bus.Address() } });
    ASSERT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() == 1; }))
        << "F3 never launched";

    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    const std::string failed = "trundo: F4 \"application/x-vnd.trundo-marker\": no answer within 5 seconds";
    // F4 is tapped until its launch reaches the bus, which accepts it and
    // says nothing.
    ASSERT_TRUE(session.TapUntil("F4", [&] { return bus.Accept(); }))
        << "F4's launch never reached the session bus:\n"
        << output();
    ASSERT_TRUE(WaitUntil([&] { return output().find(failed) != std::string::npos; }, 10s))
        << "F4's launch never failed:\n"
        << output();
    EXPECT_EQ(output().find("may still start"), std::string::npos) << "the launch was not withdrawn:\n"
                                                                   << output();

    // The bus goes away: a launch still waiting on it would start now. The
    // next F4 finds no bus and starts at once; the launch log then holds
    // that one start, and a late one would stand beside it.
    bus.GoAway();
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Count(session.Launches(), "entry-F4") >= 1; }))
        << "F4 launched nothing once the bus was gone:\n"
        << output();
    ASSERT_TRUE(session.TapUntil("F3", [&] { return Count(session.Launches(), "none-F3") >= 2; }))
        << "the F3 barrier never launched";
    EXPECT_EQ(Count(session.Launches(), "entry-F4"), 1u) << "the failed launch started after all:\n"
                                                         << output();
}
