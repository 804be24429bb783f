#include "Desktop.h"
#include "Detach.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

// The program is started by a double fork: an intermediate child forks the
// program and ends at once, and we reap the intermediate before returning.
// The program is then the child of init (or of the session's subreaper),
// which reaps it when it ends, so no zombie is left and no main loop or
// reaper thread of ours is needed.
//
// Both children report through one close-on-exec pipe, in fixed-size records
// that a pipe writes whole: the intermediate sends the program's pid, the
// program sends errno if a step before exec, or exec itself, fails. The pipe
// reaches end-of-file once the program has executed (close-on-exec) and the
// intermediate has ended, so B_OK means exec succeeded.

namespace desktop {

namespace {

    enum class ReportKind : int32_t { ProgramPid, ForkFailed, SetupFailed, ExecFailed };

    struct Report {
        ReportKind kind;
        int32_t value;
    };

    void WriteReport(int fd, ReportKind kind, int32_t value)
    {
        Report report { kind, value };
        ssize_t written;
        do
            written = write(fd, &report, sizeof report);
        while (written < 0 && errno == EINTR);
    }

    [[noreturn]] void RunProgram(
        int reportFd, const char* path, char* const* argv, char* const* envp, int highestFd)
    {
        // Only async-signal-safe calls from here on: we are a fork of a process
        // with threads.
        constexpr int kReportFd = 3;
        if (reportFd != kReportFd) {
            if (dup3(reportFd, kReportFd, O_CLOEXEC) < 0)
                _exit(127);
        }
        if (!ChildNewSession()) {
            WriteReport(kReportFd, ReportKind::SetupFailed, errno);
            _exit(127);
        }
        if (!ChildStdinFromDevNull()) {
            WriteReport(kReportFd, ReportKind::SetupFailed, errno);
            _exit(127);
        }
        ChildCloseDescriptorsFrom(kReportFd + 1, highestFd);
        ChildResetSignals();
        execve(path, argv, envp);
        WriteReport(kReportFd, ReportKind::ExecFailed, errno);
        _exit(127);
    }

    status_t StatusForErrno(int error)
    {
        switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return B_ENTRY_NOT_FOUND;
        case EACCES:
        case EPERM:
            return B_PERMISSION_DENIED;
        default:
            return B_LAUNCH_FAILED;
        }
    }

    bool HoldsNul(const std::string& text)
    {
        return text.find('\0') != std::string::npos;
    }

    // Keeps both ends of the pipe above the standard descriptors, which the
    // program's setup overwrites, even when this process runs with one closed.
    bool RaiseAboveStandard(int& fd)
    {
        if (fd > STDERR_FILENO)
            return true;
        int raised = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = raised;
        return raised >= 0;
    }

}

status_t SpawnDetached(const std::string& path, const std::vector<std::string>& arguments, team_id* team)
{
    // A NUL inside a text would silently cut it short: refuse rather than run
    // a different program or pass different arguments.
    if (HoldsNul(path))
        return B_BAD_VALUE;
    for (const std::string& argument : arguments) {
        if (HoldsNul(argument))
            return B_BAD_VALUE;
    }

    // Everything the children need is made here: after fork there is no
    // allocation.
    std::vector<std::string> argvStrings;
    argvStrings.reserve(arguments.size() + 1);
    argvStrings.push_back(path);
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings = LaunchEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environmentStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int highestFd = HighestDescriptorBound();

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) < 0)
        return B_LAUNCH_FAILED;
    if (!RaiseAboveStandard(pipeFds[0]) || !RaiseAboveStandard(pipeFds[1])) {
        for (int fd : pipeFds) {
            if (fd >= 0)
                close(fd);
        }
        return B_LAUNCH_FAILED;
    }

    // All signals stay blocked across the forks, so that none of our handlers
    // runs in a child before the program's setup puts the defaults back.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t intermediate = fork();
    if (intermediate == 0) {
        close(pipeFds[0]);
        // _Fork runs no fork handlers: one registered by a library could wait
        // for a lock that another thread held at the first fork.
        pid_t program = _Fork();
        if (program == 0)
            RunProgram(pipeFds[1], path.c_str(), argv.data(), envp.data(), highestFd);
        if (program < 0)
            WriteReport(pipeFds[1], ReportKind::ForkFailed, errno);
        else
            WriteReport(pipeFds[1], ReportKind::ProgramPid, program);
        _exit(0);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(pipeFds[1]);
    if (intermediate < 0) {
        close(pipeFds[0]);
        return B_LAUNCH_FAILED;
    }

    pid_t programPid = -1;
    status_t result = B_OK;
    bool failed = false;
    for (;;) {
        Report report;
        ssize_t count = read(pipeFds[0], &report, sizeof report);
        if (count < 0 && errno == EINTR)
            continue;
        if (count != static_cast<ssize_t>(sizeof report))
            break;
        switch (report.kind) {
        case ReportKind::ProgramPid:
            programPid = report.value;
            break;
        case ReportKind::ForkFailed:
            failed = true;
            result = B_LAUNCH_FAILED;
            break;
        case ReportKind::SetupFailed:
            failed = true;
            result = B_LAUNCH_FAILED;
            break;
        case ReportKind::ExecFailed:
            failed = true;
            result = StatusForErrno(report.value);
            break;
        }
    }
    close(pipeFds[0]);

    // ECHILD here only means that someone set SIGCHLD to be ignored and the
    // kernel reaped the intermediate for us.
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) { }

    if (failed)
        return result;
    if (programPid <= 0)
        return B_LAUNCH_FAILED;
    if (team)
        *team = programPid;
    return B_OK;
}

}
