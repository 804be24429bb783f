#pragma once

// A child process for tests: started with posix_spawn from an argv, in the
// test's current environment plus overrides, with its output sent to a file.
// The destructor kills (SIGKILL) and reaps a child that still runs.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class Process {
public:
    explicit Process(std::vector<std::string> argv, std::map<std::string, std::string> extraEnv = {},
        std::string outputPath = "/dev/null");
    ~Process();
    Process(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return m_pid; }
    /// Whether the child has not been reaped and has not exited yet.
    bool IsRunning();
    /// Waits up to timeout for the child to end; its exit status, or 128 +
    /// signal number when a signal ended it; nullopt when it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int signalNumber);
    /// Sends SIGTERM, then SIGKILL after a second, and reaps.
    void Stop();

private:
    bool Reap(int options);

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

/// Runs argv to completion (at most timeout) and returns its exit status, or
/// -1 when it did not end in time (it is then killed).
int Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Whether a process whose command line (its words joined by NULs) holds
/// part still runs, zombies aside: a program run from a folder, say.
bool ProcessesRun(const std::string& part);

/// The processes whose parent is parent, as /proc shows them now, zombies included.
std::vector<pid_t> ChildrenOf(pid_t parent);

/// The path of the program pid runs, or "" when /proc does not say.
std::string ProgramOf(pid_t pid);

}
