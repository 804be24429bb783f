#include "StartLock.h"

#include "RosterFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace roster {

namespace {

    // A process that searched and then never became the application must not
    // keep every later copy out for good.
    constexpr auto kLongestWait = std::chrono::seconds(5);

    std::mutex g_mutex;
    std::map<std::string, int> g_held;
    // Signatures whose lock this process waited for in vain: it tries once
    // more but does not wait again.
    std::set<std::string> g_givenUp;

    // Whether the file locked through fd is still the one at path.
    bool LockIsAtPath(int fd, const std::string& path)
    {
        struct stat held;
        struct stat named;
        return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino;
    }

}

bool AcquireStartLock(const std::string& canonicalSignature, const std::string& lockPath)
{
    std::lock_guard guard(g_mutex);
    if (g_held.count(canonicalSignature))
        return true;
    auto deadline = std::chrono::steady_clock::now()
        + (g_givenUp.count(canonicalSignature) ? std::chrono::seconds(0) : kLongestWait);
    for (;;) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            base::ReportOnce("roster: cannot open the start lock " + base::ShownPath(lockPath) + ": "
                + std::strerror(errno));
            return false;
        }
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                close(fd);
                g_givenUp.insert(canonicalSignature);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A copy that quits removes the file while it holds the lock; one
        // that waited on the removed file holds a lock nobody else will
        // ever see, so it opens the file at the path again.
        if (LockIsAtPath(fd, lockPath)) {
            g_held[canonicalSignature] = fd;
            return true;
        }
        close(fd);
    }
}

bool RemoveStartLockIfFree(const std::string& lockPath)
{
    int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    // Only with the lock held, and only the file that was locked: a copy
    // that is starting holds it or waits for it, and then finds the file
    // gone and takes a new one (see AcquireStartLock).
    bool removed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && LockIsAtPath(fd, lockPath))
        removed = unlink(lockPath.c_str()) == 0;
    close(fd);
    return removed;
}

void RecordRegisteredProcess(const std::string& canonicalSignature)
{
    std::lock_guard guard(g_mutex);
    auto found = g_held.find(canonicalSignature);
    if (found == g_held.end())
        return;
    // Written over, then cut to length: a copy that reads it meanwhile (to
    // name a copy that stopped here) never finds it empty, and strtol stops
    // at the first line's end either way.
    std::string text = std::to_string(getpid()) + "\n";
    if (pwrite(found->second, text.data(), text.size(), 0) < 0
        || ftruncate(found->second, off_t(text.size())) != 0)
        return; // only a name for a message: nothing depends on it
}

std::optional<pid_t> RegisteredProcess(const std::string& lockPath)
{
    int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    char text[24] = {};
    ssize_t count = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (count <= 0)
        return std::nullopt;
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (pid <= 0 || end == text || *end != '\n')
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

void ReleaseStartLock(const std::string& canonicalSignature)
{
    std::lock_guard guard(g_mutex);
    auto found = g_held.find(canonicalSignature);
    if (found == g_held.end())
        return;
    close(found->second); // closing the only descriptor releases the flock
    g_held.erase(found);
}

}
