/*
 * Supplies the environment, the starting folder and the child-side steps for a detached launch.
 * The environment, the folder and the descriptor bound are worked out in the parent, since they
 * may allocate or take locks. The child then only makes system calls on values it is handed, and
 * reports failure through return values where a step can fail.
 */
#include "Detach.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace desktop {

namespace {

    bool IsLaunchVariable(const char* entry)
    {
        for (const char* name : kLaunchVariables) {
            size_t length = strlen(name);
            // The '=' test keeps GIO_LAUNCHED_DESKTOP_FILE from also matching the longer
            // GIO_LAUNCHED_DESKTOP_FILE_PID.
            if (strncmp(entry, name, length) == 0 && entry[length] == '=')
                return true;
        }
        return false;
    }

    // Called directly, not through glibc's wrapper, so that an old C library on
    // a new kernel still gets it.
    int CloseRange(unsigned first, unsigned last, unsigned flags)
    {
        return static_cast<int>(syscall(SYS_close_range, first, last, flags));
    }

}

bool IsNoSessionBusEntry(const char* entry)
{
    constexpr const char* name = "DBUS_SESSION_BUS_ADDRESS=";
    size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && strcmp(entry + length, kNoSessionBus) == 0;
}

std::vector<std::string> LaunchEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!IsLaunchVariable(*entry) && !IsNoSessionBusEntry(*entry))
            environment.emplace_back(*entry);
    }
    return environment;
}

std::string LaunchFolder()
{
    if (const char* home = getenv("HOME"); home && home[0] == '/')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // The lookup can return 0 with found still null, when the user has no entry. The folder's name
    // lies in buffer, so it is copied into the returned string.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

bool ChildEnterFolder(const char* folder)
{
    return chdir(folder) == 0;
}

void ChildResetSignals()
{
    struct sigaction defaultAction;
    memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // Signals the C library reserves for itself refuse this (EINVAL), which
    // is harmless: exec resets them anyway.
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP)
            sigaction(number, &defaultAction, nullptr);
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
}

bool ChildNewSession()
{
    return setsid() >= 0;
}

bool ChildStdinFromDevNull()
{
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0)
        return false;
    // If descriptor 0 was closed, open returns 0 itself, and closing it would undo the work.
    if (fd != STDIN_FILENO) {
        if (dup2(fd, STDIN_FILENO) < 0) {
            close(fd);
            return false;
        }
        close(fd);
    }
    return true;
}

void ChildCloseOnExecFrom(int first, int highestToTry)
{
    // Fails where the kernel lacks the call or this flag; the loop then marks descriptors one by
    // one, skipping numbers that are not open.
    if (CloseRange(first, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = first; fd <= highestToTry; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

int HighestDescriptorBound()
{
    struct rlimit limit;
    // The bound is inclusive: a limit of 1024 gives 1023. An unlimited or very large limit gives
    // 65535 instead, so that the loop stays short.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 1 << 20)
        return static_cast<int>(limit.rlim_cur) - 1;
    return 65535;
}

}
