// Start-up as a user meets it: the first start, later starts, further
// copies handing over to the running one, and a save after the file was
// deleted.

#include "Barrier.h"
#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

std::string FirstStartBytes()
{
    return std::string(37, '\0') + kSignature + std::string(2, '\0');
}

}

TEST(Startup, FirstStartWritesTheDefaultFileAndOpensTheWindow)
{
    TrundoSession session;
    session.Start();
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the configuration window never opened on the first start";
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()), FirstStartBytes());
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
}

TEST(Startup, StartWithAnExistingFileShowsNothingAndKeepsTheFile)
{
    TrundoSession session;
    Barrier barrier(session);
    std::vector<std::string> texts { "/bin/true" };
    barrier.Bind(texts);
    session.WriteSettings(texts);
    std::string before = *ReadFile(session.Home().SettingsPath());
    session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    // The sentinel launches from the application's loop, which runs once the
    // start is over: a window the start opened would have its looper by then.
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_TRUE(session.Running().IsRunning());
    EXPECT_TRUE(session.ConfigWindows().empty()) << "a window opened although the settings file existed";
    EXPECT_EQ(CountThreads(session.Running().Pid(), "looper"), 0) << "a window was made";
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()), before);
}

TEST(Startup, FurtherCopyHandsOverAndExitsAtOnce)
{
    for (RuntimeDir runtimeDir : { RuntimeDir::Set, RuntimeDir::Unset }) {
        TrundoSession session(runtimeDir);
        Barrier barrier(session);
        barrier.WriteAsTheOnlyBinding();
        session.Start();
        ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
        // Once the loop runs, the start has opened whatever it opens.
        EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
        ASSERT_TRUE(session.ConfigWindows().empty());

        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(session.RunFurtherCopy(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the further copy did not end at once";
        EXPECT_TRUE(session.WaitForConfigWindow())
            << "the running copy never opened its window after the hand-off";
        EXPECT_EQ(session.CountRunningCopies(), 1);

        // With the window open, a further launch neither opens a second window nor moves the first.
        auto windows = session.ConfigWindows();
        ASSERT_EQ(windows.size(), 1u);
        std::string geometry = session.X().XdotoolOutput({ "getwindowgeometry", windows[0] });
        EXPECT_EQ(session.RunFurtherCopy(), 0);
        // The hand-off is answered before the window is touched, and reaches
        // the application before the sentinel's key: a second window would
        // have its looper by then.
        EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
        EXPECT_EQ(CountThreads(session.Running().Pid(), "looper"), 1);
        EXPECT_EQ(session.ConfigWindows().size(), 1u);
        EXPECT_EQ(session.X().XdotoolOutput({ "getwindowgeometry", windows[0] }), geometry);
    }
}

TEST(Startup, TenCopiesStartedAtOnceLeaveExactlyOneRunning)
{
    TrundoSession session;
    Barrier barrier(session);
    barrier.WriteAsTheOnlyBinding();
    std::vector<std::unique_ptr<Process>> copies;
    for (int i = 0; i < 10; ++i)
        copies.push_back(std::make_unique<Process>(std::vector<std::string> { TRUNDO_BINARY },
            std::map<std::string, std::string> {}, session.OutputPath()));
    int exited = 0;
    std::unique_ptr<Process> survivor;
    ASSERT_TRUE(WaitUntil(
        [&] {
            exited = 0;
            for (auto& copy : copies)
                exited += copy->IsRunning() ? 0 : 1;
            return exited == 9;
        },
        10s))
        << "expected nine copies to hand over and end, " << exited << " did";
    for (auto& copy : copies) {
        if (copy->IsRunning())
            continue;
        EXPECT_EQ(copy->Wait(0ms), 0) << "a copy that handed over did not exit with 0";
    }
    // The nine hand-offs asked for the window; one window opened, and the
    // hand-offs were all served before the sentinel's key.
    EXPECT_TRUE(session.WaitForConfigWindow());
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(session.CountRunningCopies(), 1);
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
    for (auto& copy : copies)
        copy->Stop();
}

TEST(Startup, SaveAfterTheFileWasDeletedWritesExactlyTheCurrentTable)
{
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = "/usr/bin/xterm";
    texts[12] = "chord text";
    texts[15] = "application/x-vnd.example-editor";
    texts[38] = "ctrl chord";
    Barrier barrier(session);
    barrier.Bind(texts);
    session.WriteSettings(texts);
    session.Start();
    // The application's constructor reads the file, and its loop runs the
    // sentinel's launch after it.
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    ASSERT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    ASSERT_EQ(unlink(session.Home().SettingsPath().c_str()), 0);

    ASSERT_EQ(session.RunFurtherCopy(), 0);
    ASSERT_TRUE(session.WaitForConfigWindow());
    // "Save" at (10, 250, 60, 270) in the window at (50, 50).
    session.X().Xdotool({ "mousemove", "85", "310", "click", "1" });
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(session.Home().SettingsPath()).has_value(); }))
        << "Save never wrote the settings file";
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()), TrundoSession::SettingsBytes(texts));
    EXPECT_TRUE(WaitUntil([&] { return session.ConfigWindows().empty(); }))
        << "Save did not close the window";
    EXPECT_TRUE(session.Running().IsRunning());
}
