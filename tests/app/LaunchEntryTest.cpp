// LaunchEntry with real processes: each binding text is launched the way the
// hotkey would launch it, and each case is checked by what really ran or
// what the stand-in file manager received.

#include "LaunchEntry.h"

#include "Files.h"
#include "ProbeReport.h"
#include "Process.h"
#include "TempHome.h"
#include "Wait.h"

#include <AppDefs.h>

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace testsupport;

namespace {

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    // A report that does not exist yet reads as empty text and gives no lines, so callers can poll
    // before the other process has written anything.
    std::istringstream in(ReadFile(path).value_or(""));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string RefsLine(const std::string& path)
{
    char what[16];
    snprintf(what, sizeof what, "%08x", B_REFS_RECEIVED);
    return std::string("refs ") + what + " " + path;
}

class LaunchEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_probeReport = m_home.Root() + "/probe.report";
        setenv("TRUNDO_PROBE_REPORT", m_probeReport.c_str(), 1);
    }

    // The two TRUNDO_TEST variables are set by one test alone; clearing them here also covers a
    // test that an ASSERT ended early.
    void TearDown() override
    {
        for (const char* name : { "TRUNDO_PROBE_REPORT", "TRUNDO_TEST_SIGNATURE", "TRUNDO_TEST_REPORT" })
            unsetenv(name);
    }

    // The stand-in file manager, registered as kTrackerSignature; it records
    // every message of refs in m_trackerReport.
    void StartTracker()
    {
        m_trackerReport = m_home.Root() + "/tracker.report";
        m_tracker = std::make_unique<Process>(std::vector<std::string> { TRUNDO_TEST_APP, "--run" },
            std::map<std::string, std::string> {
                { "TRUNDO_TEST_SIGNATURE", kTrackerSignature }, { "TRUNDO_TEST_REPORT", m_trackerReport } });
        // The application writes "ran" before its loop starts and "ready" from inside it, so
        // "ready" is the line that shows it can take messages.
        ASSERT_TRUE(WaitUntil([&] {
            auto lines = Lines(m_trackerReport);
            return std::find(lines.begin(), lines.end(), "ready") != lines.end();
        })) << "the stand-in file manager never started its loop";
    }

    // What the file manager received, in order.
    std::vector<std::string> TrackerRefs()
    {
        std::vector<std::string> refs;
        for (const std::string& line : Lines(m_trackerReport)) {
            // A prefix test: the "ran" and "ready" lines in the same report are passed over.
            if (line.rfind("refs ", 0) == 0)
                refs.push_back(line);
        }
        return refs;
    }

    // Polls for the complete line, so a message with another code or a changed path does not
    // count, and gives false once the wait runs out.
    bool TrackerReceived(const std::string& path)
    {
        return WaitUntil([&] {
            auto refs = TrackerRefs();
            return std::find(refs.begin(), refs.end(), RefsLine(path)) != refs.end();
        });
    }

    std::string CopyOfProbe(const std::string& path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(ProbeProgram(), path);
        // Makes the copy executable whatever mode the file was given by the copying.
        chmod(path.c_str(), 0755);
        return path;
    }

    TempHome m_home;
    std::string m_probeReport;
    std::string m_trackerReport;
    std::unique_ptr<Process> m_tracker;
};

TEST_F(LaunchEntryTest, SignatureOfAnApplicationThatRanBeforeStartsItAgain)
{
    const std::string signature = "application/x-vnd.trundo-test-registered";
    const std::string report = m_home.Root() + "/app.report";
    setenv("TRUNDO_TEST_SIGNATURE", signature.c_str(), 1);
    setenv("TRUNDO_TEST_REPORT", report.c_str(), 1);
    ASSERT_EQ(testsupport::Run({ TRUNDO_TEST_APP }), 0) << "the test application did not run to its end";
    ASSERT_EQ(Lines(report).size(), 1u) << "the test application did not record its first run";
    // With the first run's line gone, a line found later can come from the launch by signature
    // alone.
    std::filesystem::remove(report);

    LaunchEntry(signature.c_str());
    EXPECT_TRUE(WaitUntil([&] {
        // One line starting with "ran " means one start without "--run"; a second start would
        // append a second line.
        return Lines(report).size() == 1 && Lines(report)[0].rfind("ran ", 0) == 0;
    })) << "the application registered as "
        << signature << " was never started again";
}

TEST_F(LaunchEntryTest, SignatureOfADesktopEntryStartsTheEntry)
{
    std::filesystem::create_directories(m_home.DataHome() + "/applications");
    // The file's base name equals the part of the signature after "application/x-vnd.", which is
    // what ties the two together here.
    WriteFile(m_home.DataHome() + "/applications/trundo-test-entry.desktop",
        DesktopEntryText(ExecArgument(ProbeProgram()) + " " + ExecArgument("from the entry")));

    LaunchEntry("application/x-vnd.trundo-test-entry");
    auto report = WaitForProbeReport(m_probeReport);
    ASSERT_TRUE(report) << "the desktop entry's program never ran";
    // The argument with spaces has to arrive as one piece, which shows that the entry's quoting
    // was undone and not split at the spaces.
    EXPECT_EQ(report->arguments, (std::vector<std::string> { ProbeProgram(), "from the entry" }));
}

TEST_F(LaunchEntryTest, ExecutablePathRunsThatProgram)
{
    LaunchEntry(ProbeProgram().c_str());
    auto report = WaitForProbeReport(m_probeReport);
    ASSERT_TRUE(report) << "the executable at the bound path never ran";
    EXPECT_EQ(report->arguments, std::vector<std::string> { ProbeProgram() });
}

TEST_F(LaunchEntryTest, PathWithSpacesQuotesAndSemicolonsRunsTheExecutableItNames)
{
    std::string touched = m_home.Root() + "/touched";
    // The slashes in the text make folders, which CopyOfProbe creates, and the executable itself
    // is named "touched". Split at its semicolons, the same text would contain a touch command for
    // the path in touched.
    std::string program = CopyOfProbe(m_home.Root() + "/my \"tools\"; it's/run; touch " + touched);
    LaunchEntry(program.c_str());
    auto report = WaitForProbeReport(m_probeReport);
    ASSERT_TRUE(report) << "the executable at " << program << " never ran";
    EXPECT_EQ(report->arguments, std::vector<std::string> { program });
    EXPECT_FALSE(Exists(touched)) << "part of the text ran as a command";
}

TEST_F(LaunchEntryTest, FilesThatCannotBeLaunchedGoToTheFileManager)
{
    StartTracker();
    std::string document = m_home.Root() + "/notes; to \"self\".txt";
    WriteFile(document, "not a program\n");
    std::string folder = m_home.Root() + "/a folder";
    std::filesystem::create_directories(folder);

    for (const std::string& path : { document, folder }) {
        SCOPED_TRACE(path);
        LaunchEntry(path.c_str());
        EXPECT_TRUE(TrackerReceived(path)) << "the file manager never received " << path;
    }
    // Comparing the complete list checks the order and also that no path arrived twice.
    EXPECT_EQ(TrackerRefs(), (std::vector<std::string> { RefsLine(document), RefsLine(folder) }))
        << "each entry goes to the file manager once, in one message of refs";
    EXPECT_FALSE(Exists(m_probeReport));
}

TEST_F(LaunchEntryTest, EmptyTextAndUnknownSignatureLaunchNothingAndSendNothing)
{
    StartTracker();
    // Were the signature also tried as a path, relative to the working
    // folder, it would reach this runnable copy of the probe, or the file
    // manager.
    const char* unknown = "application/x-vnd.trundo-nobody-has-this";
    std::string workFolder = m_home.Root() + "/work";
    // The signature contains a slash, so the copy lands in a folder named "application" below the
    // working folder.
    CopyOfProbe(workFolder + "/" + unknown);
    std::string previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(workFolder);

    for (const char* text : { "", unknown }) {
        SCOPED_TRACE(std::string("text \"") + text + "\"");
        LaunchEntry(text);
    }

    // A launch that does reach the file manager, after those: once it has
    // arrived, anything the texts above sent would have arrived before it.
    std::string document = m_home.Root() + "/after.txt";
    WriteFile(document, "words\n");
    LaunchEntry(document.c_str());
    // The working folder belongs to the whole process; it is put back before the ASSERT below,
    // which could leave the test early.
    std::filesystem::current_path(previousFolder);
    ASSERT_TRUE(TrackerReceived(document)) << "the file manager never received " << document;
    EXPECT_EQ(TrackerRefs(), std::vector<std::string> { RefsLine(document) });
    // The order of the file manager's messages says nothing about a program started directly, so a
    // probe gets 300 ms to show itself.
    EXPECT_FALSE(WaitUntil([&] { return Exists(m_probeReport); }, std::chrono::milliseconds(300)))
        << "the unknown signature was tried as a path";
}

}
