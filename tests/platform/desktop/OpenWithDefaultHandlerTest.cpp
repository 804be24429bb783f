// OpenWithDefaultHandler opens a file as a double-click would: the default
// application of its type, as mimeapps.list names it, gets the file. The
// test home's defaults for text/plain and inode/directory run the probe.

#include "DesktopTestHome.h"
#include "Files.h"
#include "ProbeReport.h"
#include "Wait.h"
#include "desktop/Desktop.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Opens files through desktop::OpenWithDefaultHandler and judges the outcome by the report that
// the started probe leaves behind. The fixture gives each test its own folder and sets the report
// path in the environment before the call, so that the launched program inherits it. Successful
// opens are checked by the probe's arguments, failed ones by their error code and by the report
// staying absent.
class OpenWithDefaultHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = DesktopTestHome::Get().CaseFolder("open-" + name);
        m_report = m_folder + ".report";
        // The probe prefers this variable to its first argument. Without it, the probe would take
        // the opened file as its report path and replace it.
        setenv("TRUNDO_PROBE_REPORT", m_report.c_str(), 1);
    }
    void TearDown() override { unsetenv("TRUNDO_PROBE_REPORT"); }

    std::string m_folder;
    std::string m_report;
};

TEST_F(OpenWithDefaultHandlerTest, DocumentOpensInTheDefaultApplicationOfItsType)
{
    std::string document = m_folder + "/my notes; (draft) $HOME.txt";
    WriteFile(document, "Plain words for a plain text file.\n");
    ASSERT_EQ(desktop::OpenWithDefaultHandler(document), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the default application of text/plain never ran";
    // Element 0 is the probe's own path, so the comparison starts after it and demands the
    // document as the one remaining argument, neither split nor expanded.
    EXPECT_EQ(std::vector<std::string>(report->arguments.begin() + 1, report->arguments.end()),
        std::vector<std::string> { document });
}

TEST_F(OpenWithDefaultHandlerTest, FolderOpensInTheDefaultFileManager)
{
    std::string folder = m_folder + "/a folder; with 'spaces'";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(desktop::OpenWithDefaultHandler(folder), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the default application of inode/directory never ran";
    EXPECT_EQ(std::vector<std::string>(report->arguments.begin() + 1, report->arguments.end()),
        std::vector<std::string> { folder });
}

TEST_F(OpenWithDefaultHandlerTest, FileWithoutHandlerOrMissingIsAnErrorAndRunsNothing)
{
    std::string binary = m_folder + "/blob";
    // The length is explicit because the first byte is NUL: 8 escaped bytes and the 7 of " binary"
    // make 15.
    WriteFile(binary, std::string("\x00\x01\x02\x03\xfe\xff\x00\x10 binary", 15));
    EXPECT_EQ(desktop::OpenWithDefaultHandler(binary), B_NAME_NOT_FOUND)
        << "a binary file has no handler here";
    EXPECT_EQ(desktop::OpenWithDefaultHandler(m_folder + "/missing.txt"), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(desktop::OpenWithDefaultHandler(""), B_BAD_VALUE);
    // One wait covers all three calls, since they share the report path.
    EXPECT_FALSE(WaitUntil([&] { return Exists(m_report); }, std::chrono::milliseconds(300)))
        << "a handler ran although opening failed";
}

}
