#include "ActivationToken.h"
#include "Desktop.h"
#include "Detach.h"
#include "LaunchError.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The program is started by an intermediate child: we fork it, it starts the
// program with posix_spawn and ends at once, and we reap it before
// returning. The program is then the child of init (or of the session's
// subreaper), which reaps it when it ends, so no zombie is left and no main
// loop or reaper thread of ours is needed: posix_spawn alone would leave the
// program our child.
//
// posix_spawn sets the program up: a session of its own, every signal's
// disposition back to the default and an empty mask, standard input from
// /dev/null, none of our descriptors above standard error. It returns exec's
// errno when the program cannot be executed, and runs no fork handler. The
// intermediate sends that result back through a close-on-exec pipe in one
// fixed-size record, which a pipe writes whole.

namespace desktop {

namespace {

    enum class ReportKind : int32_t { ProgramPid, SpawnFailed };

    // Why the intermediate gave no record.
    enum class Step { Pipe, Fork, Record };

    struct Report {
        ReportKind kind;
        int32_t value;
    };

    bool HoldsNul(const std::string& text)
    {
        return text.find('\0') != std::string::npos;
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

    // The program's argument and environment vectors, made before the fork:
    // the intermediate allocates nothing.
    class LaunchVectors {
    public:
        LaunchVectors(const std::string& path, const std::vector<std::string>& arguments)
            : m_environmentStrings(LaunchEnvironment())
        {
            for (const auto& [name, value] : ActivationVariables(TakeActivationToken()))
                m_environmentStrings.push_back(name + "=" + value);
            m_argumentStrings.reserve(arguments.size() + 1);
            m_argumentStrings.push_back(path);
            m_argumentStrings.insert(m_argumentStrings.end(), arguments.begin(), arguments.end());
            for (std::string& argument : m_argumentStrings)
                m_argv.push_back(argument.data());
            m_argv.push_back(nullptr);
            for (std::string& entry : m_environmentStrings)
                m_envp.push_back(entry.data());
            m_envp.push_back(nullptr);
        }

        char* const* Argv() const { return m_argv.data(); }
        char* const* Envp() const { return m_envp.data(); }

    private:
        std::vector<std::string> m_argumentStrings;
        std::vector<std::string> m_environmentStrings;
        std::vector<char*> m_argv;
        std::vector<char*> m_envp;
    };

    // What posix_spawn does to the program before exec.
    class DetachedSetup {
    public:
        DetachedSetup()
        {
            m_valid = posix_spawnattr_init(&m_attributes) == 0;
            if (!m_valid)
                return;
            m_valid = posix_spawn_file_actions_init(&m_actions) == 0;
            if (!m_valid) {
                posix_spawnattr_destroy(&m_attributes);
                return;
            }
            sigset_t all, none;
            sigfillset(&all);
            sigemptyset(&none);
            m_valid = posix_spawnattr_setflags(
                          &m_attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)
                    == 0
                && posix_spawnattr_setsigdefault(&m_attributes, &all) == 0
                && posix_spawnattr_setsigmask(&m_attributes, &none) == 0
                && posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
                && posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0;
        }

        ~DetachedSetup()
        {
            if (m_valid) {
                posix_spawn_file_actions_destroy(&m_actions);
                posix_spawnattr_destroy(&m_attributes);
            }
        }

        DetachedSetup(const DetachedSetup&) = delete;
        DetachedSetup& operator=(const DetachedSetup&) = delete;

        bool IsValid() const { return m_valid; }
        const posix_spawnattr_t* Attributes() const { return &m_attributes; }
        const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

    private:
        posix_spawnattr_t m_attributes;
        posix_spawn_file_actions_t m_actions;
        bool m_valid = false;
    };

    [[noreturn]] void RunIntermediate(int reportFd, const char* path, const char* folder,
        const LaunchVectors& vectors, const DetachedSetup& setup)
    {
        // The program begins in the user's home, as a desktop's launcher
        // would start it; where that cannot be entered, it starts anyway.
        if (folder[0])
            ChildEnterFolder(folder);
        pid_t program = -1;
        int error = posix_spawn(
            &program, path, setup.Actions(), setup.Attributes(), vectors.Argv(), vectors.Envp());
        Report report = error == 0 ? Report { ReportKind::ProgramPid, program }
                                   : Report { ReportKind::SpawnFailed, error };
        ssize_t written;
        do
            written = write(reportFd, &report, sizeof report);
        while (written < 0 && errno == EINTR);
        _exit(0);
    }

    // Forks the intermediate and waits for its record; false when there is
    // none (the pipe or the fork failed, with errno in *error, or the
    // intermediate died before it wrote one).
    bool SpawnThroughIntermediate(const std::string& path, const std::string& folder,
        const LaunchVectors& vectors, const DetachedSetup& setup, Report* report, Step* step, int* error)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) < 0) {
            *step = Step::Pipe;
            *error = errno;
            return false;
        }
        // All signals stay blocked across the fork, so that none of our
        // handlers runs in the intermediate; posix_spawn gives the program
        // the defaults and an empty mask.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        pid_t intermediate = fork();
        int forkError = errno;
        if (intermediate == 0) {
            close(pipeFds[0]);
            RunIntermediate(pipeFds[1], path.c_str(), folder.c_str(), vectors, setup);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(pipeFds[1]);
        if (intermediate < 0) {
            close(pipeFds[0]);
            *step = Step::Fork;
            *error = forkError;
            return false;
        }

        ssize_t count;
        do
            count = read(pipeFds[0], report, sizeof *report);
        while (count < 0 && errno == EINTR);
        close(pipeFds[0]);
        // ECHILD here only means that someone set SIGCHLD to be ignored and
        // the kernel reaped the intermediate for us.
        while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) { }
        *step = Step::Record;
        *error = 0;
        return count == static_cast<ssize_t>(sizeof *report);
    }

    // Whether error means that the program could run, only not now: it is
    // then a failed launch, never a document for the default handler.
    bool IsPassing(int error)
    {
        return error == ETXTBSY || error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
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

    MarkPassingFailure("");
    // Every allocation happens here, before the fork; running out of memory
    // is a failed launch like any other.
    try {
        LaunchVectors vectors(path, arguments);
        DetachedSetup setup;
        std::string folder = LaunchFolder();
        Report report;
        Step step = Step::Record;
        int error = 0;
        if (!setup.IsValid()) {
            SetLaunchError(path + " cannot be started: its process could not be set up");
            MarkPassingFailure(path);
            return B_LAUNCH_FAILED;
        }
        if (!SpawnThroughIntermediate(path, folder, vectors, setup, &report, &step, &error)) {
            SetLaunchError(path + " cannot be started: "
                + (step == Step::Pipe ? std::string("no pipe for its start: ") + std::strerror(error)
                        : step == Step::Fork
                        ? std::string("no process could be made: ") + std::strerror(error)
                        : std::string("its start ended without a word")));
            MarkPassingFailure(path);
            return B_LAUNCH_FAILED;
        }
        if (report.kind == ReportKind::SpawnFailed) {
            SetLaunchError(path + " cannot be started: " + std::strerror(report.value));
            if (IsPassing(report.value))
                MarkPassingFailure(path);
            return StatusForErrno(report.value);
        }
        if (report.value <= 0) {
            SetLaunchError(path + " cannot be started: its start ended without a word");
            MarkPassingFailure(path);
            return B_LAUNCH_FAILED;
        }
        if (team)
            *team = report.value;
    } catch (const std::bad_alloc&) {
        SetLaunchError(path + " cannot be started: out of memory");
        MarkPassingFailure(path);
        return B_NO_MEMORY;
    }
    ClearLaunchError();
    return B_OK;
}

}
