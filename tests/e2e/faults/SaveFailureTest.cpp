// Saves that cannot write the file: a file-size limit on the running
// program, a folder or a dangling link where the file should be. The
// program keeps running with its bindings, the hotkey still launches, and
// whatever stood at the path stays as it was; once the cause is gone, the
// next save writes the table it kept.

#include "Files.h"
#include "Temporaries.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

struct FailureCase {
    const char* name;
    // Makes the save fail; runs while the program runs, after it loaded the file.
    std::function<void(TrundoSession&)> cause;
    // Whether what stands at the path is still what cause left there.
    std::function<bool(TrundoSession&)> unchanged;
    // Takes the cause away again.
    std::function<void(TrundoSession&)> remove;
};

// The file as it stands on disk while the program runs: unlike the table in
// memory, so that a save that got through would show.
const std::string kOnDisk = TrundoSession::SettingsBytes({ "/bin/on-disk-only" });

std::string Prlimit(TrundoSession& session, const std::string& limit)
{
    return "prlimit --pid " + std::to_string(session.Running().Pid()) + " --fsize=" + limit;
}

const FailureCase kCases[] = {
    { "FileSizeLimit",
        [](TrundoSession& session) {
            WriteFile(session.Home().SettingsPath(), kOnDisk, 0600);
            ASSERT_EQ(system(Prlimit(session, "1000:").c_str()), 0);
        },
        [](TrundoSession& session) { return ReadFile(session.Home().SettingsPath()) == kOnDisk; },
        [](TrundoSession& session) { ASSERT_EQ(system(Prlimit(session, "unlimited:").c_str()), 0); } },
    { "FolderAtThePath",
        [](TrundoSession& session) {
            ASSERT_EQ(unlink(session.Home().SettingsPath().c_str()), 0);
            ASSERT_EQ(mkdir(session.Home().SettingsPath().c_str(), 0700), 0);
        },
        [](TrundoSession& session) {
            return std::filesystem::is_directory(session.Home().SettingsPath())
                && std::filesystem::is_empty(session.Home().SettingsPath());
        },
        [](TrundoSession& session) { ASSERT_EQ(rmdir(session.Home().SettingsPath().c_str()), 0); } },
    { "DanglingLinkAtThePath",
        [](TrundoSession& session) {
            ASSERT_EQ(unlink(session.Home().SettingsPath().c_str()), 0);
            ASSERT_EQ(symlink("gone/trundo.prefs", session.Home().SettingsPath().c_str()), 0);
        },
        [](TrundoSession& session) {
            char target[256] = {};
            return readlink(session.Home().SettingsPath().c_str(), target, sizeof target - 1) > 0
                && std::string(target) == "gone/trundo.prefs"
                && !Exists(session.Home().ConfigHome() + "/gone");
        },
        [](TrundoSession& session) { ASSERT_EQ(unlink(session.Home().SettingsPath().c_str()), 0); } },
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class FailedSave : public testing::TestWithParam<FailureCase> { };

enum class Outcome { Fails, Succeeds };

// Saves from the window; a save that fails must say so in an alert (which
// the user then dismisses) and on stderr.
void SaveThroughTheWindow(TrundoSession& session, Outcome outcome)
{
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    std::set<std::string> before = frames::MappedWindows(session);
    frames::Click(session, frames::kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(session)) << "\"Save\" did not close the window";
    // The application saves after the window closed: the caller waits for
    // the file's bytes.
    if (outcome == Outcome::Succeeds)
        return;
    std::string alert = frames::WaitForAlert(session, before);
    ASSERT_FALSE(alert.empty()) << "no alert said that the save failed";
    EXPECT_NE(ReadFile(session.OutputPath()).value_or("").find("could not write the settings file"),
        std::string::npos)
        << "stderr does not say that the save failed";
    EXPECT_TRUE(frames::DismissAlert(session, alert)) << "Escape left the alert open";
}

}

TEST_P(FailedSave, KeepsTheBindingsTheProgramAndWhatStandsAtThePath)
{
    const FailureCase& failure = GetParam();
    TrundoSession session;
    // A text longer than the size limit, so the limit really stops the save.
    std::vector<std::string> texts(39);
    texts[0] = "/opt/" + std::string(4000, 'x');
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    const std::string table = TrundoSession::SettingsBytes(texts);
    session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    ASSERT_TRUE(session.Running().IsRunning());
    ASSERT_NO_FATAL_FAILURE(failure.cause(session));

    ASSERT_NO_FATAL_FAILURE(SaveThroughTheWindow(session, Outcome::Fails));
    EXPECT_TRUE(session.Running().IsRunning()) << "the failed save ended the program:\n"
                                               << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(failure.unchanged(session)) << "the failed save changed what stood at the path";
    EXPECT_EQ(temporaries::Count(session.Home().ConfigHome()), 0)
        << "the failed save left its temporary file";
    // The keys run under the alert: a tap in the pulse that saw Escape
    // dismiss it does not count, so F3 is tapped until it launches.
    bool launched = false;
    for (int attempt = 0; attempt < 5 && !launched; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        launched = session.WaitForLaunches(1, std::chrono::seconds(1));
    }
    EXPECT_TRUE(launched) << "F3 launched nothing after the failed save";
    std::printf("%s: failed save, program running: %s, path unchanged: %s, launches of F3 afterwards: %zu\n",
        failure.name, session.Running().IsRunning() ? "yes" : "no", failure.unchanged(session) ? "yes" : "no",
        session.Launches().size());

    // The table in memory came through whole: the next save writes it.
    ASSERT_NO_FATAL_FAILURE(failure.remove(session));
    ASSERT_NO_FATAL_FAILURE(SaveThroughTheWindow(session, Outcome::Succeeds));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(session.Home().SettingsPath()) == table; }))
        << "the save after the cause was removed did not write the table the program kept";
    EXPECT_TRUE(session.Running().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedSave, testing::ValuesIn(kCases),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FailedSave, ReadOnlyFolder)
{
    // Permission bits do not stop root, so a read-only folder shows nothing
    // when the tests run as root; elsewhere it is one more failed save.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which writes into a read-only folder all the same";
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    session.WriteSettings(texts);
    session.Start();
    // The copy reads the file as it starts, and shows nothing when that is done: a margin before the file
    // changes.
    std::this_thread::sleep_for(700ms);
    WriteFile(session.Home().SettingsPath(), kOnDisk, 0600);
    ASSERT_EQ(chmod(session.Home().ConfigHome().c_str(), 0500), 0);
    SaveThroughTheWindow(session, Outcome::Fails);
    chmod(session.Home().ConfigHome().c_str(), 0700);
    EXPECT_TRUE(session.Running().IsRunning());
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()), kOnDisk);
    // The keys run under the alert: a tap in the pulse that saw Escape
    // dismiss it does not count, so F3 is tapped until it launches.
    bool launched = false;
    for (int attempt = 0; attempt < 5 && !launched; ++attempt) {
        session.X().Xdotool({ "key", "F3" });
        launched = session.WaitForLaunches(1, std::chrono::seconds(1));
    }
    EXPECT_TRUE(launched) << "F3 launched nothing after the failed save";
}

TEST(FailedSave, APipeAtThePathNeitherHangsTheStartNorIsWritten)
{
    TrundoSession session;
    ASSERT_EQ(mkfifo(session.Home().SettingsPath().c_str(), 0600), 0);
    std::set<std::string> before = frames::MappedWindows(session);
    session.Start();
    // Something stands at the path, so no window opens by itself, but an
    // alert says the file could not be read; once it is dismissed the loop
    // runs, so a further copy's hand-off opens the window.
    std::string alert = frames::WaitForAlert(session, before);
    ASSERT_FALSE(alert.empty()) << "no alert said the pipe could not be read";
    EXPECT_TRUE(session.ConfigWindows().empty());
    EXPECT_TRUE(frames::DismissAlert(session, alert));
    ASSERT_NO_FATAL_FAILURE(SaveThroughTheWindow(session, Outcome::Fails));
    struct stat info { };
    bool stillAPipe = lstat(session.Home().SettingsPath().c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    std::printf(
        "pipe at the settings path: start not held, window opened and saved, program running: %s, path "
        "still a pipe: %s\n",
        session.Running().IsRunning() ? "yes" : "no", stillAPipe ? "yes" : "no");
    EXPECT_TRUE(session.Running().IsRunning());
    EXPECT_TRUE(stillAPipe) << "the save replaced the pipe";
    EXPECT_EQ(temporaries::Count(session.Home().ConfigHome()), 0);
}
