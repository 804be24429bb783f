// LaunchDesktopEntry finds "id.desktop" as the desktop does (the user's data
// folder before the system's, vendor subfolders) and launches it through GIO.

#include "DesktopTestHome.h"
#include "Files.h"
#include "ProbeReport.h"
#include "Wait.h"
#include "desktop/Desktop.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Gives each test a report file of its own and offers helpers to write an entry and to read back
// which one ran.
class LaunchDesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name makes the folder unique, and the prefix keeps it apart from the
        // case folders of other test files.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_report = DesktopTestHome::Get().CaseFolder("entry-" + name) + "/probe.report";
        setenv("TRUNDO_PROBE_REPORT", m_report.c_str(), 1);
    }
    void TearDown() override { unsetenv("TRUNDO_PROBE_REPORT"); }

    // An entry that runs the probe with one argument, which tells which entry ran.
    static void WriteProbeEntry(
        const std::string& path, const std::string& argument, const std::string& extraLines = "")
    {
        // Makes vendor subfolders as needed; for folders that already exist it does nothing.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(
            path, DesktopEntryText(ExecArgument(ProbeProgram()) + " " + ExecArgument(argument), extraLines));
    }

    // The probe's arguments without argv[0]. When no report comes the result is empty, which
    // cannot match the one argument that the tests expect.
    std::vector<std::string> ArgumentsOfWhatRan()
    {
        auto report = WaitForProbeReport(m_report);
        if (!report)
            return {};
        return std::vector<std::string>(report->arguments.begin() + 1, report->arguments.end());
    }

    std::string m_report;
};

TEST_F(LaunchDesktopEntryTest, EntryInTheUsersDataFolderRunsWithItsArguments)
{
    // Holds characters that mean something to a shell, to the Exec key or to the entry file's
    // format. It must still arrive as one unchanged argument: nothing split at the spaces, no
    // $(...) run, and the percent sign not taken for a field code.
    const std::string argument = "two words; \"quoted\" $(not run) 100%";
    WriteProbeEntry(DesktopTestHome::Get().UserApplications() + "/trundo-user-entry.desktop", argument);
    ASSERT_EQ(desktop::LaunchDesktopEntry("trundo-user-entry"), B_OK);
    EXPECT_EQ(ArgumentsOfWhatRan(), std::vector<std::string> { argument })
        << "the entry's program never reported";
}

TEST_F(LaunchDesktopEntryTest, UsersEntryHidesTheSystemsEntryOfTheSameId)
{
    DesktopTestHome& home = DesktopTestHome::Get();
    // The two entries differ in their argument alone, so the report tells which file was chosen.
    WriteProbeEntry(home.SystemApplications() + "/trundo-both.desktop", "system");
    WriteProbeEntry(home.UserApplications() + "/trundo-both.desktop", "user");
    ASSERT_EQ(desktop::LaunchDesktopEntry("trundo-both"), B_OK);
    EXPECT_EQ(ArgumentsOfWhatRan(), std::vector<std::string> { "user" });
}

TEST_F(LaunchDesktopEntryTest, SystemEntryRunsWhenTheUserHasNone)
{
    WriteProbeEntry(DesktopTestHome::Get().SystemApplications() + "/trundo-system-only.desktop", "system");
    ASSERT_EQ(desktop::LaunchDesktopEntry("trundo-system-only"), B_OK);
    EXPECT_EQ(ArgumentsOfWhatRan(), std::vector<std::string> { "system" });
}

TEST_F(LaunchDesktopEntryTest, DashInTheIdReachesAVendorSubfolder)
{
    // A dash in an id may stand for a folder separator, so "trundovendor-tool" has to find
    // trundovendor/tool.desktop.
    WriteProbeEntry(DesktopTestHome::Get().SystemApplications() + "/trundovendor/tool.desktop", "vendor");
    ASSERT_EQ(desktop::LaunchDesktopEntry("trundovendor-tool"), B_OK);
    EXPECT_EQ(ArgumentsOfWhatRan(), std::vector<std::string> { "vendor" });
}

// An id that must not launch, with the error that tells why: B_NAME_NOT_FOUND when no entry counts
// as found, B_LAUNCH_FAILED when one is found but cannot be started.
struct Refusal {
    const char* name;
    const char* id;
    status_t expected;
};

TEST_F(LaunchDesktopEntryTest, EntriesThatCannotRunAreErrorsAndRunNothing)
{
    DesktopTestHome& home = DesktopTestHome::Get();
    // Each of these ids is also a runnable entry in the system folder, which
    // must stay unreached.
    WriteProbeEntry(home.SystemApplications() + "/trundo-deleted.desktop", "masked");
    // Hidden=true makes the user's entry count as deleted. The lookup must end there with
    // B_NAME_NOT_FOUND and not go on to the system's entry, which would run the probe with
    // "masked".
    WriteProbeEntry(home.UserApplications() + "/trundo-deleted.desktop", "deleted", "Hidden=true\n");
    WriteFile(
        home.UserApplications() + "/trundo-no-exec.desktop", "[Desktop Entry]\nType=Application\nName=X\n");
    // This entry is well formed and its path is quoted, so the missing program is the one reason
    // for the failure.
    WriteFile(home.UserApplications() + "/trundo-missing-program.desktop",
        DesktopEntryText(ExecArgument(home.Root() + "/no such program")));
    WriteFile(home.UserApplications() + "/trundo-link.desktop",
        "[Desktop Entry]\nType=Link\nName=X\nURL=file:///\n");
    // Neither a key file nor valid UTF-8, since the byte 0xff cannot occur in UTF-8 text.
    WriteFile(home.UserApplications() + "/trundo-garbage.desktop", "\x01\x02 not a key file\n\xff");
    // A runnable entry that a path-like id could reach: from the system's applications folder,
    // "../../outside" plus ".desktop" leads up past "system" to this very file. The id must be
    // refused instead of being followed.
    WriteProbeEntry(home.Root() + "/outside.desktop", "outside");

    const Refusal refusals[] = {
        { "NoSuchEntry", "trundo-nobody-has-this", B_NAME_NOT_FOUND },
        { "EmptyId", "", B_NAME_NOT_FOUND },
        { "IdLeavingTheFolder", "../../outside", B_NAME_NOT_FOUND },
        { "DeletedByTheUser", "trundo-deleted", B_NAME_NOT_FOUND },
        { "NoExecKey", "trundo-no-exec", B_LAUNCH_FAILED },
        { "ProgramMissing", "trundo-missing-program", B_LAUNCH_FAILED },
        { "NotAnApplication", "trundo-link", B_LAUNCH_FAILED },
        { "NotAKeyFile", "trundo-garbage", B_LAUNCH_FAILED },
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(desktop::LaunchDesktopEntry(refusal.id), refusal.expected);
    }
    // All rows share one report path, so a single wait after the loop covers them. It lasts the
    // full 300 milliseconds when nothing ran, which gives a program started by mistake time to
    // report.
    EXPECT_FALSE(WaitUntil([&] { return Exists(m_report); }, std::chrono::milliseconds(300)))
        << "an entry ran although its launch was an error";
}

}
