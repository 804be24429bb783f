// Launches from outside trundo's control, with the real trundo under Xvfb:
// a program that exists but cannot run now is a failed launch with the
// system's reason, never a document for the default handler; a desktop
// entry from a download runs only once its user trusts it; and every
// program begins in the user's home.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An "opener" that the desktop names as the default handler for programs
// and desktop entries: it logs "opened <file>" if anything hands it one.
void RegisterOpener(TrundoSession& session)
{
    std::string opener = session.Home().Home() + "/bin/opener";
    WriteExecutable(opener, "#!/bin/sh\nfor f; do echo \"opened $f\" >> '" + session.LogPath() + "'; done\n");
    std::string types = "application/x-executable;application/x-sharedlib;application/x-pie-executable;"
                        "application/x-desktop;text/plain;application/x-shellscript;";
    std::filesystem::create_directories(session.Home().DataHome() + "/applications");
    WriteFile(session.Home().DataHome() + "/applications/opener.desktop",
        "[Desktop Entry]\nType=Application\nName=Opener\nMimeType=" + types + "\nExec=" + opener + " %f\n");
    std::string defaults = "[Default Applications]\n";
    for (size_t start = 0, end; (end = types.find(';', start)) != std::string::npos; start = end + 1)
        defaults += types.substr(start, end - start) + "=opener.desktop\n";
    WriteFile(session.Home().ConfigHome() + "/mimeapps.list", defaults);
}

std::string Output(TrundoSession& session)
{
    return ReadFile(session.OutputPath()).value_or("");
}

}

TEST(LaunchFaults, ABusyExecutableIsAFailedLaunchWithTheSystemsReasonAndIsNeverOpened)
{
    TrundoSession session;
    RegisterOpener(session);
    std::string busy = session.Home().Home() + "/bin/busy";
    std::filesystem::copy_file("/bin/true", busy);
    chmod(busy.c_str(), 0755);
    // Held open for writing, as while it is being rewritten: exec says ETXTBSY.
    int writer = open(busy.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::vector<std::string> texts(39);
    texts[2] = busy;
    texts[3] = session.Marker("f4");
    session.WriteSettings(texts);
    session.Start();
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Holds(session.Launches(), "f4"); }))
        << "F4 never launched";

    ASSERT_TRUE(
        session.TapUntil("F3", [&] { return Output(session).find("Text file busy") != std::string::npos; }))
        << "no line gave the system's reason:\n"
        << Output(session);
    // F4 again: the barrier after which an opener handed the busy file would have logged.
    std::filesystem::remove(session.LogPath());
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Holds(session.Launches(), "f4"); }))
        << "F4 stopped working after the failed launch";
    EXPECT_EQ(session.Launches(), std::vector<std::string> { "f4" }) << "the busy program was opened";
    std::string output = Output(session);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output; // the keyboard's line and F3's
    EXPECT_NE(output.find("F3 \"" + busy + "\": " + busy + " cannot be started: Text file busy\n"),
        std::string::npos)
        << output;
    close(writer);
}

TEST(LaunchFaults, ADesktopEntryFromADownloadRunsOnlyOnceItIsMarkedExecutable)
{
    TrundoSession session;
    RegisterOpener(session);
    std::string downloads = session.Home().Home() + "/Downloads";
    std::filesystem::create_directories(downloads);
    std::string entry = downloads + "/offer.desktop";
    WriteFile(
        entry, "[Desktop Entry]\nType=Application\nName=Offer\nExec=" + session.Marker("offer") + "\n", 0644);
    std::vector<std::string> texts(39);
    texts[2] = entry;
    texts[3] = session.Marker("f4");
    session.WriteSettings(texts);
    session.Start();
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Holds(session.Launches(), "f4"); }))
        << "F4 never launched";

    ASSERT_TRUE(session.TapUntil("F3", [&] { return Output(session).find("chmod +x") != std::string::npos; }))
        << "no line said how to trust the entry:\n"
        << Output(session);
    std::filesystem::remove(session.LogPath());
    ASSERT_TRUE(session.TapUntil("F4", [&] { return Holds(session.Launches(), "f4"); }))
        << "F4 stopped working";
    EXPECT_EQ(session.Launches(), std::vector<std::string> { "f4" })
        << "the untrusted entry ran or was opened";

    ASSERT_EQ(chmod(entry.c_str(), 0755), 0);
    EXPECT_TRUE(session.TapUntil("F3", [&] { return Holds(session.Launches(), "offer"); }))
        << "the trusted entry never ran:\n"
        << Output(session);
}

TEST(LaunchFaults, ProgramsBeginInTheUsersHomeNotInTrundosFolder)
{
    TrundoSession session;
    std::string home = session.Home().Home();
    std::string program = home + "/bin/where";
    WriteExecutable(program, "#!/bin/sh\necho \"$1 in $(pwd)\" >> '" + session.LogPath() + "'\n");
    std::filesystem::create_directories(session.Home().DataHome() + "/applications");
    WriteFile(session.Home().DataHome() + "/applications/where.desktop",
        "[Desktop Entry]\nType=Application\nName=Where\nExec=" + program + " entry\n");
    std::string elsewhere = session.Home().Root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    WriteExecutable(home + "/bin/plain", "#!/bin/sh\nexec '" + program + "' plain\n");
    std::vector<std::string> texts(39);
    texts[2] = home + "/bin/plain";
    texts[3] = "application/x-vnd.where";
    session.WriteSettings(texts);
    // trundo itself runs in another folder.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    session.Start();
    std::filesystem::current_path(previous);

    EXPECT_TRUE(session.TapUntil("F3", [&] { return Holds(session.Launches(), "plain in " + home); }))
        << "F3: " << ReadFile(session.LogPath()).value_or("");
    EXPECT_TRUE(session.TapUntil("F4", [&] { return Holds(session.Launches(), "entry in " + home); }))
        << "F4: " << ReadFile(session.LogPath()).value_or("");
}
