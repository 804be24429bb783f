// SpawnDetached runs exactly the program and arguments it is given, with no
// shell in between, and says so only once the program has been executed.

#include "DesktopTestHome.h"
#include "Files.h"
#include "ProbeReport.h"
#include "Wait.h"
#include "desktop/Desktop.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Starts the probe, or something that cannot be executed, through desktop::SpawnDetached and
// compares what really ran with what was asked for. The fixture passes the report path through the
// environment, which leaves the argument list free to be compared whole. Successful launches are
// read back with WaitForProbeReport. Failures come from a table of path makers and must return the
// expected error, leave the caller's team untouched and leave no child process.
class SpawnDetachedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = DesktopTestHome::Get().CaseFolder("spawn-" + name);
        m_report = m_folder + "/probe.report";
        setenv("TRUNDO_PROBE_REPORT", m_report.c_str(), 1);
    }
    void TearDown() override { unsetenv("TRUNDO_PROBE_REPORT"); }

    std::string m_folder;
    std::string m_report;
};

TEST_F(SpawnDetachedTest, ArgumentsArriveExactlyAsGivenWithNoShell)
{
    // Each would mean something else to a shell; the ones that would run a
    // command name a file in the case folder that must never appear.
    std::string touched = m_folder + "/touched";
    const std::vector<std::string> arguments = {
        "two words",
        "'single quoted'",
        "\"double quoted\"",
        "first; touch " + touched,
        "$(touch " + touched + ")",
        "`touch " + touched + "`",
        "| touch " + touched,
        "&& touch " + touched,
        "> " + touched,
        "*",
        "~",
        "$HOME",
        "",
        "back\\slash",
        "new\nline",
        "--report=elsewhere",
    };
    team_id team = -1;
    ASSERT_EQ(desktop::SpawnDetached(ProbeProgram(), arguments, &team), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the probe never reported";

    // The extra one is argv[0]. This has to be an ASSERT, because the loop below indexes the
    // report by the size of the expected list.
    ASSERT_EQ(report->arguments.size(), arguments.size() + 1);
    EXPECT_EQ(report->arguments[0], ProbeProgram());
    for (size_t index = 0; index < arguments.size(); ++index)
        EXPECT_EQ(report->arguments[index + 1], arguments[index]) << "argument " << index + 1;
    // The returned id must be that of the program itself, not of some process in between that
    // started it.
    EXPECT_EQ(team, report->pid);
    EXPECT_FALSE(Exists(touched)) << "a shell ran one of the arguments";
}

TEST_F(SpawnDetachedTest, ProgramWhosePathHoldsShellCharactersRuns)
{
    // The folder and the file name both hold characters a shell would act on, so the path survives
    // only if it is passed on as one unparsed string.
    std::string folder = m_folder + "/odd $(dir); name's \"here\"";
    std::filesystem::create_directories(folder);
    std::string program = folder + "/probe copy;`x`";
    std::filesystem::copy_file(ProbeProgram(), program);
    chmod(program.c_str(), 0755);

    ASSERT_EQ(desktop::SpawnDetached(program, { "arg" }), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the copy of the probe at " << program << " never reported";
    EXPECT_EQ(report->arguments, (std::vector<std::string> { program, "arg" }));
}

// One way for a launch to fail. The make function is a plain pointer, so the lambdas in the table
// capture nothing and get the case folder as their argument.
struct Failure {
    const char* name;
    // Makes what is to be started in the case folder; returns its path.
    std::string (*make)(const std::string& folder);
    status_t expected;
};

const Failure kFailures[] = {
    { "MissingFile", [](const std::string& folder) { return folder + "/missing"; }, B_ENTRY_NOT_FOUND },
    { "MissingFolder", [](const std::string& folder) { return folder + "/nowhere/program"; },
        B_ENTRY_NOT_FOUND },
    { "EmptyPath", [](const std::string&) { return std::string(); }, B_ENTRY_NOT_FOUND },
    { "Folder",
        [](const std::string& folder) {
            // A folder exists but cannot be executed, which the system reports as a denied
            // permission rather than a missing entry.
            std::filesystem::create_directories(folder + "/folder");
            return folder + "/folder";
        },
        B_PERMISSION_DENIED },
    { "NotExecutable",
        [](const std::string& folder) {
            std::filesystem::copy_file(ProbeProgram(), folder + "/probe");
            // The content is a working program; only the missing execute bits make this launch
            // fail.
            chmod((folder + "/probe").c_str(), 0644);
            return folder + "/probe";
        },
        B_PERMISSION_DENIED },
    { "ExecutableWithoutFormat",
        [](const std::string& folder) {
            // The execute bits are set, but the kernel knows no format for the content. The execvp
            // family would hand such a file to a shell, so the expected error also shows that no
            // such fallback took place.
            WriteExecutable(folder + "/words", "just words, no interpreter line\n");
            return folder + "/words";
        },
        B_LAUNCH_FAILED },
    { "MissingInterpreter",
        [](const std::string& folder) {
            // The script itself exists; the entry not found is the interpreter its first line
            // names.
            WriteExecutable(folder + "/script", "#!/nonexistent/interpreter\n");
            return folder + "/script";
        },
        B_ENTRY_NOT_FOUND },
    { "NulInsidePath", [](const std::string&) { return ProbeProgram() + std::string("\0/missing", 9); },
        B_BAD_VALUE },
};

TEST_F(SpawnDetachedTest, FailureToExecuteIsAnErrorAndLeavesNothingBehind)
{
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        std::string folder = m_folder + "/" + failure.name;
        // Each case gets a folder of its own, so files made for one cannot change the outcome of
        // another.
        std::filesystem::create_directories(folder);
        std::string path = failure.make(folder);
        // A value no launch would return, so any write to it on failure shows.
        team_id team = -7;
        EXPECT_EQ(desktop::SpawnDetached(path, { "x" }, &team), failure.expected);
        EXPECT_EQ(team, -7) << "team was set for a program that never ran";
        // The check waits because a failed child may take a moment to be reaped.
        EXPECT_TRUE(WaitUntil([] { return ChildrenOf(getpid()).empty(); }))
            << "a failed launch left a child behind: " << DescribeChildrenOf(getpid());
    }
    // Read as a C string, the path of NulInsidePath ends at the NUL and names the probe itself, so
    // passing it on unchecked would start a real program.
    EXPECT_FALSE(Exists(m_report)) << "the NUL-cut path ran the probe";
}

TEST_F(SpawnDetachedTest, ArgumentHoldingNulIsRefusedAndNothingRuns)
{
    // The 9 counts the NUL: 3 bytes of "cut", the NUL and 5 of "after". Without it the string
    // would end at "cut" and the test would hold no NUL at all.
    EXPECT_EQ(
        desktop::SpawnDetached(ProbeProgram(), { "before", std::string("cut\0after", 9) }), B_BAD_VALUE);
    // The probe would report within milliseconds; a short look suffices to
    // show it was not started.
    EXPECT_FALSE(WaitUntil([&] { return Exists(m_report); }, std::chrono::milliseconds(300)))
        << "the probe ran with a cut argument";
}

}
