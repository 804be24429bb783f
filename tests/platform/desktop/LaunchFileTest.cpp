// LaunchFile starts what a file names: an executable file, or a desktop
// entry file; anything else is an error, so that the caller can hand the file
// to the file manager instead.

#include "DesktopTestHome.h"
#include "Files.h"
#include "ProbeReport.h"
#include "Wait.h"
#include "desktop/Desktop.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// A copy of the probe, so that its path can hold any character.
std::string CopyOfProbe(const std::string& path)
{
    // The path may name a subfolder that does not exist yet, as in the row with spaces and
    // semicolons.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(ProbeProgram(), path);
    // The copy must be executable, or LaunchFile would have no reason to treat it as a program.
    chmod(path.c_str(), 0755);
    return path;
}

// Writes an entry that runs the probe with one argument, and returns its path. The default mode
// has no execute bit, so such an entry is accepted in an applications folder but not elsewhere;
// 0755 marks it as trusted.
std::string ProbeEntryFile(const std::string& path, const std::string& argument, int mode = 0644)
{
    WriteFile(path, DesktopEntryText(ExecArgument(ProbeProgram()) + " " + ExecArgument(argument)), mode);
    return path;
}

// A file that LaunchFile must start. "make" creates it in the row's own folder and returns the
// path to launch, which may lie outside that folder.
struct Runnable {
    const char* name;
    std::string (*make)(const std::string& folder);
    // What the probe must see after argv[0]; an executable gets none.
    std::vector<std::string> arguments;
    // Whether LaunchFile knows the program's pid (it does for executables).
    bool reportsTeam;
};

const Runnable kRunnables[] = {
    { "Executable", [](const std::string& folder) { return CopyOfProbe(folder + "/probe"); }, {}, true },
    { "ExecutableWithSpacesAndSemicolons",
        [](const std::string& folder) { return CopyOfProbe(folder + "/my tools; $(x)/run 'it' now;"); }, {},
        true },
    { "LinkToExecutable",
        [](const std::string& folder) {
            // The path returned is the link's, so LaunchFile has to follow it to the program.
            std::filesystem::create_symlink(CopyOfProbe(folder + "/target"), folder + "/link");
            return folder + "/link";
        },
        {}, true },
    // In an applications folder an entry needs no execute bit.
    { "DesktopEntryFileInTheApplicationsFolder",
        [](const std::string& folder) {
            // The parent of the row's folder is the test's case folder, so the entry is called
            // "file-ExecutablesAndEntryFilesRun-tool.desktop". The applications folder is shared
            // by the whole process, and the test's name avoids a clash there.
            std::string name = std::filesystem::path(folder).parent_path().filename().string();
            return ProbeEntryFile(
                DesktopTestHome::Get().UserApplications() + "/" + name + "-tool.desktop", "from entry");
        },
        { "from entry" }, true },
    { "ExecutableDesktopEntryFile",
        [](const std::string& folder) {
            // The space and the semicolon are in the entry's own file name, which must not be
            // split or treated as a list.
            return ProbeEntryFile(folder + "/trusted; entry.desktop", "trusted entry", 0755);
        },
        { "trusted entry" }, true },
};

// Gives each test a folder named after it and removes the report variable afterwards, so that
// later programs do not inherit it.
class LaunchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = DesktopTestHome::Get().CaseFolder("file-" + name);
    }
    void TearDown() override { unsetenv("TRUNDO_PROBE_REPORT"); }

    std::string m_folder;
};

TEST_F(LaunchFileTest, ExecutablesAndEntryFilesRun)
{
    for (const Runnable& runnable : kRunnables) {
        SCOPED_TRACE(runnable.name);
        // Each row has its own folder and report, so a report from an earlier row cannot pass for
        // this one's.
        std::string folder = m_folder + "/" + runnable.name;
        std::filesystem::create_directories(folder);
        std::string report = folder + ".report";
        // Must be set before the launch, because the probe learns from its inherited environment
        // where to write.
        setenv("TRUNDO_PROBE_REPORT", report.c_str(), 1);
        std::string path = runnable.make(folder);

        team_id team = -1;
        // An assertion that stops the test, since waiting for a report makes no sense after a
        // failed launch.
        ASSERT_EQ(desktop::LaunchFile(path, &team), B_OK);
        auto probe = WaitForProbeReport(report);
        ASSERT_TRUE(probe) << "nothing ran for " << path;
        // The first argument is the program's own name, so the comparison starts after it. For a
        // plain executable nothing may follow.
        EXPECT_EQ(std::vector<std::string>(probe->arguments.begin() + 1, probe->arguments.end()),
            runnable.arguments);
        if (runnable.reportsTeam) {
            // The pid must be that of the probe itself, also when it was started from an entry
            // file.
            EXPECT_EQ(team, probe->pid);
        }
    }
}

// A path that LaunchFile must refuse, with the status by which the caller can tell the cases
// apart: B_BAD_TYPE for something that exists but is no program, B_NOT_ALLOWED for an entry not
// yet trusted, B_ENTRY_NOT_FOUND for nothing there, and B_BAD_VALUE for an empty path.
struct Refusal {
    const char* name;
    std::string (*make)(const std::string& folder);
    status_t expected;
};

const Refusal kRefusals[] = {
    { "PlainTextFile",
        [](const std::string& folder) {
            WriteFile(folder + "/notes.txt", "dear diary\n");
            return folder + "/notes.txt";
        },
        B_BAD_TYPE },
    { "Folder", [](const std::string& folder) { return folder; }, B_BAD_TYPE },
    { "FolderNamedLikeAnEntry",
        [](const std::string& folder) {
            // A folder with an entry's suffix: the name alone must not make it an entry.
            std::filesystem::create_directories(folder + "/looks.desktop");
            return folder + "/looks.desktop";
        },
        B_BAD_TYPE },
    { "EntryFileThatIsNoEntry",
        [](const std::string& folder) {
            // The suffix is right but the contents are not, so the file counts as the wrong type
            // rather than as a failed launch.
            WriteFile(folder + "/broken.desktop", "no group, no keys\n");
            return folder + "/broken.desktop";
        },
        B_BAD_TYPE },
    // Outside the applications folders, an entry that is not executable is
    // not trusted yet.
    { "UntrustedEntryFile",
        [](const std::string& folder) { return ProbeEntryFile(folder + "/download.desktop", "untrusted"); },
        B_NOT_ALLOWED },
    { "MissingFile", [](const std::string& folder) { return folder + "/missing"; }, B_ENTRY_NOT_FOUND },
    { "DanglingLink",
        [](const std::string& folder) {
            // The link itself exists but its target does not, and the result must be the same as
            // for a missing file.
            std::filesystem::create_symlink(folder + "/gone", folder + "/dangling");
            return folder + "/dangling";
        },
        B_ENTRY_NOT_FOUND },
    { "EmptyPath", [](const std::string&) { return std::string(); }, B_BAD_VALUE },
};

TEST_F(LaunchFileTest, FilesThatAreNoProgramAreErrorsAndRunNothing)
{
    // One report path serves every row, because none of them may write to it.
    std::string report = m_folder + "/probe.report";
    setenv("TRUNDO_PROBE_REPORT", report.c_str(), 1);
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        std::string folder = m_folder + "/" + refusal.name;
        std::filesystem::create_directories(folder);
        // An unlikely start value, so that any write to it shows, even of 0 or -1. A failed launch
        // must leave the caller's variable as it was.
        team_id team = -7;
        EXPECT_EQ(desktop::LaunchFile(refusal.make(folder), &team), refusal.expected);
        EXPECT_EQ(team, -7);
    }
    // Checked once after the loop: a program started by any of the rows has 300 milliseconds to
    // report, and the wait runs to its end when nothing was started.
    EXPECT_FALSE(WaitUntil([&] { return Exists(report); }, std::chrono::milliseconds(300)))
        << "something ran although LaunchFile failed";
}

}
