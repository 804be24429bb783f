/*
 * Starts child processes, follows them to their end, and looks up other processes through /proc.
 * Waiting goes through Reap, which stores the child's result in m_status once waitpid has
 * collected it. From then on the pid may belong to another process, so Signal and the destructor
 * check m_status before they kill. The /proc functions take snapshots: a process may end between
 * being listed and being read, and then it reads as empty.
 */
#include "Process.h"

#include "Files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

Process::Process(
    std::vector<std::string> argv, std::map<std::string, std::string> extraEnv, std::string outputPath)
{
    // Keyed by name, so that an override replaces the inherited value and each name reaches the
    // child once.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (auto& [name, value] : extraEnv)
        environment[name] = value;
    std::vector<std::string> envStrings;
    for (auto& [name, value] : environment)
        envStrings.push_back(name + "=" + value);

    // These hold pointers into argv and envStrings, so neither may change until the spawn has
    // returned.
    std::vector<char*> args, envp;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    for (auto& entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of 1: stderr then shares its descriptor and both streams append to the
    // same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The error comes back as the return value, not in errno.
    int error = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("Process: cannot start " + argv[0] + ": " + strerror(error));
}

Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid)
    , m_status(other.m_status)
{
    // With -1 the moved-from object no longer signals or kills the child, which now belongs to
    // this one.
    other.m_pid = -1;
}

Process::~Process()
{
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        // Blocks until the killed child is collected, so that no zombie stays behind.
        Reap(0);
    }
}

bool Process::Reap(int options)
{
    if (m_status)
        return true;
    int status = 0;
    pid_t result;
    do
        result = waitpid(m_pid, &status, options);
    while (result < 0 && errno == EINTR);
    // Under WNOHANG, waitpid gives 0 while the child still runs.
    if (result != m_pid)
        return false;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Process::IsRunning()
{
    return m_pid > 0 && !Reap(WNOHANG);
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reap comes before the deadline check, so a timeout of 0 still notices a child that has
    // ended.
    while (!Reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

void Process::Signal(int signalNumber)
{
    if (m_pid > 0 && !m_status)
        kill(m_pid, signalNumber);
}

void Process::Stop()
{
    Signal(SIGTERM);
    if (!Wait(std::chrono::seconds(1))) {
        Signal(SIGKILL);
        Reap(0);
    }
}

int Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    Process process(argv);
    auto status = process.Wait(timeout);
    if (!status) {
        // Stop grants another second after SIGTERM, so Run can take that much longer than timeout.
        process.Stop();
        return -1;
    }
    return *status;
}

namespace {

    // The ids of the processes /proc shows now, as its folder names them.
    std::vector<std::string> ProcessIds()
    {
        std::vector<std::string> ids;
        DIR* proc = opendir("/proc");
        if (!proc)
            return ids;
        while (dirent* entry = readdir(proc)) {
            std::string name = entry->d_name;
            // Only names made wholly of digits are processes; this also drops "." and "..".
            if (name.find_first_not_of("0123456789") == std::string::npos)
                ids.push_back(name);
        }
        closedir(proc);
        return ids;
    }

    // The fields of /proc/ID/stat after the name, which may hold spaces and
    // parentheses: "S 1 ...", or "" when the process is gone.
    std::string StatusAfterName(const std::string& id)
    {
        std::string stat = ReadFile("/proc/" + id + "/stat").value_or("");
        // The last parenthesis ends the name: "12 (a) b) S 1" leaves " S 1", with its leading
        // space.
        size_t nameEnd = stat.rfind(')');
        return nameEnd == std::string::npos ? std::string() : stat.substr(nameEnd + 1);
    }

}

bool ProcessesRun(const std::string& part)
{
    for (const std::string& id : ProcessIds()) {
        std::string command = ReadFile("/proc/" + id + "/cmdline").value_or("");
        std::string status = StatusAfterName(id);
        // An empty status means the process has gone since it was listed; " Z" at the very start
        // marks a zombie.
        if (command.find(part) != std::string::npos && !status.empty() && status.find(" Z") != 0)
            return true;
    }
    return false;
}

std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const std::string& id : ProcessIds()) {
        char state = 0;
        int ppid = 0;
        if (std::sscanf(StatusAfterName(id).c_str(), " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(pid_t(std::stoi(id)));
    }
    return children;
}

std::string ProgramOf(pid_t pid)
{
    char path[4096];
    // readlink adds no terminating NUL, so the string is built from the length.
    ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

}
