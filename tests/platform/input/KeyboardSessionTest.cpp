// A process that reads the keyboard survives the loss of its X server: the
// server is killed while a real program polls get_key_info. An application
// then ends by itself, cleanly, since its session is over.

#include <Files.h>
#include <Process.h>
#include <TempHome.h>
#include <Wait.h>
#include <Xvfb.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A probe program running under an X server and in a home of its own.
struct RunningProbe {
    explicit RunningProbe(const char* path)
        : marker(home.Root() + "/connected")
        , log(home.Root() + "/probe.log")
        , probe({ path, marker }, { { "DISPLAY", server.DisplayName() } }, log)
    {
    }

    testsupport::TempHome home;
    testsupport::Xvfb server;
    std::string marker;
    std::string log;
    testsupport::Process probe;
};

TEST(KeyboardSessionTest, AnApplicationQuitsWithinASecondOfLosingItsServer)
{
    RunningProbe running(INPUT_APP_PROBE);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::Exists(running.marker); }, 10s))
        << "the application never read the keyboard";

    running.server.Kill();
    auto status = running.probe.Wait(1s);
    ASSERT_TRUE(status.has_value()) << "the application still ran a second after its X server was killed";
    EXPECT_EQ(*status, 0)
        << "the application did not end by returning from Run (Xlib ends a process with 1, a "
           "signal gives 128 + its number); its output: "
        << testsupport::ReadFile(running.log).value_or("");
}

TEST(KeyboardSessionTest, APollingProgramSeesAnErrorInsteadOfBeingEndedByXlib)
{
    RunningProbe running(INPUT_POLL_PROBE);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::Exists(running.marker); }, 10s))
        << "the probe never read the keyboard";

    running.server.Kill();
    auto status = running.probe.Wait(5s);
    ASSERT_TRUE(status.has_value()) << "the probe kept running after its X server was killed";
    EXPECT_EQ(*status, 3)
        << "the probe did not end through its own failed read (Xlib ends a process with 1, a "
           "signal gives 128 + its number); its output: "
        << testsupport::ReadFile(running.log).value_or("");
}

}
