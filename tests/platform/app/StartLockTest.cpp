// The start lock's file is removed at quit only while nobody holds its
// lock, and a process that was waiting on a removed file takes the new one,
// so that two processes never both hold "the" lock.

#include "app/StartLock.h"

#include "Files.h"
#include "TempHome.h"
#include "Wait.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::Exists;
using testsupport::TempHome;

namespace {

// Opens the file at path and takes its lock, as a running copy holds it;
// the descriptor, or -1 when either failed.
int HoldLock(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}

TEST(StartLock, ItsFileIsRemovedOnlyWhileNobodyHoldsIt)
{
    TempHome home;
    const std::string lock = home.Root() + "/x.lock";
    int holder = HoldLock(lock);
    ASSERT_GE(holder, 0);
    EXPECT_FALSE(roster::RemoveStartLockIfFree(lock));
    EXPECT_TRUE(Exists(lock)) << "the file of a held lock was removed";
    close(holder);
    EXPECT_TRUE(roster::RemoveStartLockIfFree(lock));
    EXPECT_FALSE(Exists(lock));
    EXPECT_TRUE(roster::RemoveStartLockIfFree(lock)) << "nothing there is nothing left";
}

TEST(StartLock, AWaiterWhoseFileWasRemovedLocksTheFileAtThePath)
{
    TempHome home;
    const std::string lock = home.Root() + "/y.lock";
    int quitting = HoldLock(lock);
    ASSERT_GE(quitting, 0);

    // A starting copy waits on the file; the quitting one removes it under
    // the lock and then lets go.
    std::atomic<bool> taken { false };
    std::thread starting([&] { taken = roster::AcquireStartLock("application/x-vnd.lock-test", lock); });
    // It waits once it has the file open: a second descriptor of it here.
    bool waiting = testsupport::WaitUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (entry.path().filename() != std::to_string(quitting)
                && std::filesystem::read_symlink(entry.path(), error) == lock)
                return true;
        }
        return false;
    });
    ASSERT_EQ(unlink(lock.c_str()), 0);
    close(quitting);
    starting.join();
    ASSERT_TRUE(waiting) << "the starting copy never opened the lock file";
    ASSERT_TRUE(taken);

    // The lock it holds is the one a third copy opening the path meets.
    int third = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(third, 0);
    EXPECT_NE(flock(third, LOCK_EX | LOCK_NB), 0) << "the waiter holds the lock of a file nobody else sees";
    close(third);
    roster::ReleaseStartLock("application/x-vnd.lock-test");
}
