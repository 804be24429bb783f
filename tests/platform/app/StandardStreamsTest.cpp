// A program of the application kit started with its standard streams
// closed, which holds them as trundo's start-up does: descriptors 0 to 2 are
// held on /dev/null before anything of its own (the start lock, the
// roster's socket) can take them.

#include "Files.h"
#include "Process.h"
#include "TempHome.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

TEST(StandardStreams, ClosedOnesAreHeldOnDevNullNotGivenToTheProgramsOwnFiles)
{
    TempHome home;
    std::string log = home.Root() + "/peer.log";
    Process peer({ "/bin/sh", "-c",
        std::string("exec '") + ROSTER_PEER + "' serve application/x-vnd.test-streams '" + log
            + "' <&- >&- 2>&-" });
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).value_or("").find("running") != std::string::npos; }))
        << "the program never ran its loop";
    for (int fd = 0; fd < 3; ++fd) {
        char target[256] = {};
        std::string link = "/proc/" + std::to_string(peer.Pid()) + "/fd/" + std::to_string(fd);
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        EXPECT_EQ(length > 0 ? std::string(target, size_t(length)) : "closed", "/dev/null")
            << "descriptor " << fd;
    }
}
