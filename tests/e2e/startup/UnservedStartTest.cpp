// A further start is served only once the running copy has handled it: it
// exits 0 when a configuration window is open afterwards (opened now, or open
// already), and 1 with one line that says why when none could open or the
// running copy did not handle the start in time.

#include "../faults/WindowFrames.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// An installed layout of the build's trundo, whose windows module the test
// can take away: the program finds its modules beside it, in ../lib/trundo.
std::string InstallCopy(TrundoSession& session)
{
    namespace fs = std::filesystem;
    fs::path root = fs::path(session.Home().Root()) / "installed";
    fs::path program = fs::path(TRUNDO_BINARY);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib");
    fs::copy_file(program, root / "bin" / "trundo");
    fs::copy(program.parent_path().parent_path() / "lib" / "trundo", root / "lib" / "trundo",
        fs::copy_options::recursive);
    return (root / "bin" / "trundo").string();
}

}

TEST(UnservedStart, AStartWhoseWindowCannotOpenExitsOneAndSaysSo)
{
    TrundoSession session;
    session.WriteSettings({});
    std::string installed = InstallCopy(session);
    Process& running = session.Start(installed);
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    // The module loads at the first window: gone now, it cannot.
    std::filesystem::remove(std::filesystem::path(installed).parent_path().parent_path() / "lib" / "trundo"
        / "libtrundo-windows.so");

    TrundoSession::Ended ended = session.RunCopy({ "sh", "-c", "exec \"$0\" 2>&1", TRUNDO_BINARY });
    EXPECT_EQ(ended.status, 1) << ended.output;
    EXPECT_NE(ended.output.find("could not open its configuration window"), std::string::npos)
        << ended.output;
    EXPECT_EQ(std::count(ended.output.begin(), ended.output.end(), '\n'), 1) << ended.output;
    EXPECT_TRUE(running.IsRunning());
    EXPECT_TRUE(session.ConfigWindows().empty());
}

TEST(UnservedStart, AStartWithTheWindowOpenAlreadyIsServed)
{
    TrundoSession session;
    session.WriteSettings({});
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    ASSERT_TRUE(session.WaitForConfigWindow());
    EXPECT_EQ(session.RunFurtherCopy(), 0) << "a start was not served while the window was open";
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
}

TEST(UnservedStart, AStartTheAboutBoxHoldsBackExitsOneAtItsDeadline)
{
    TrundoSession session;
    session.WriteSettings({});
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    std::set<std::string> before = frames::MappedWindows(session);
    frames::Click(session, testsupport::kAbout);
    std::string about = frames::WaitForAlert(session, before);
    ASSERT_NE(about, "") << "the About box never came";

    auto start = std::chrono::steady_clock::now();
    TrundoSession::Ended ended = session.RunCopy({ "sh", "-c", "exec \"$0\" 2>&1", TRUNDO_BINARY }, {}, 15s);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended.status, 1) << ended.output;
    EXPECT_NE(ended.output.find("did not handle it within 5 seconds"), std::string::npos) << ended.output;
    EXPECT_GE(waited, 4s) << "the start did not wait for the running copy";
    ASSERT_TRUE(frames::DismissAlert(session, about)) << "the About box stayed";
    // Once the loop runs again, a further start is served as ever.
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
}
