// The program started with its standard streams closed, as some session
// starters and autostart scripts do: its own connections and files must not
// take descriptors 0 to 2, where anything printed would land in them, and it
// launches and saves as usual.

#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

ino_t InodeOf(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}

TEST(ClosedStreams, KeepTheStandardDescriptorsOffTheProgramsOwnFiles)
{
    TrundoSession session;
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("none-F3");
    texts[20] = "/opt/kept";
    session.WriteSettings(texts);
    Process trundo({ "/bin/sh", "-c", std::string("exec '") + TRUNDO_BINARY + "' <&- >&- 2>&-" });
    // The keyboard's reader thread runs once the start has come to read the keys.
    ASSERT_TRUE(WaitUntil(
        [&] { return !trundo.IsRunning() || CountThreads(trundo.Pid(), "x11-keyboard") > 0; }, 10s));
    ASSERT_TRUE(trundo.IsRunning());

    std::string standard[3];
    for (int fd = 0; fd < 3; ++fd) {
        char target[256] = {};
        std::string link = "/proc/" + std::to_string(trundo.Pid()) + "/fd/" + std::to_string(fd);
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        standard[fd] = length > 0 ? std::string(target, size_t(length)) : "closed";
    }
    session.X().Xdotool({ "key", "F3" });
    bool launched = session.WaitForLaunches(1);
    ASSERT_TRUE(frames::OpenWindow(session)) << "the window never opened";
    // The save puts a new file in place of the old one, with the same table.
    ino_t before = InodeOf(session.Home().SettingsPath());
    frames::Click(session, frames::kSave);
    bool closed = frames::WaitForWindowToClose(session);
    bool saved = WaitUntil([&] {
        return InodeOf(session.Home().SettingsPath()) != before
            && ReadFile(session.Home().SettingsPath()) == TrundoSession::SettingsBytes(texts);
    });
    std::printf(
        "started with closed streams: descriptors 0, 1, 2 are %s, %s, %s; F3 launches: %s, saved: %s\n",
        standard[0].c_str(), standard[1].c_str(), standard[2].c_str(), launched ? "yes" : "no",
        saved ? "yes" : "no");
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_EQ(standard[fd], "/dev/null")
            << "descriptor " << fd << " was taken by one of the program's own";
    EXPECT_TRUE(launched) << "F3 launched nothing";
    EXPECT_TRUE(closed) << "\"Save\" did not close the window";
    EXPECT_TRUE(saved) << "the save did not write the table";
    EXPECT_TRUE(trundo.IsRunning());
}
