// Starts that cannot go ahead, as a user meets them: no display to read the
// keyboard from, a running copy that is stopped, a roster folder that is not
// sound. Each ends with status 1 and one line on stderr that says why, and
// never leaves two copies running or a start hanging.

#include "Barrier.h"
#include "Files.h"
#include "SharedBuild.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;

size_t CountLines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// Runs a further copy beside one that holds the start but cannot answer
// (pid, which who names): it must end with status 1 and one line naming it.
void ExpectAFurtherStartEndsNaming(TrundoSession& session, const std::string& pid, const std::string& who)
{
    TrundoSession::Ended ended = session.RunCopy({ TRUNDO_BINARY }, {}, 30s);
    EXPECT_EQ(ended.status, 1) << ended.output;
    EXPECT_EQ(CountLines(ended.output), 1u) << ended.output;
    EXPECT_NE(ended.output.find("process " + pid), std::string::npos)
        << "the line does not name " << who << ": " << ended.output;
}

// A display number that no server of this machine listens on.
std::string DisplayWithoutServer()
{
    for (int number = 4000;; ++number) {
        std::string name = std::to_string(number);
        if (!Exists("/tmp/.X11-unix/X" + name) && !Exists("/tmp/.X" + name + "-lock"))
            return ":" + name;
    }
}

}

TEST(StartFailures, WithoutADisplayTheStartSaysSoAndLeavesNothingBehind)
{
    TrundoSession session;
    std::string noServer = DisplayWithoutServer();
    // Without a display the input devices are tried: here, a folder with none.
    std::string devices = session.Home().Root() + "/no-devices";
    std::filesystem::create_directory(devices);
    std::string noDevices = "TRUNDO_TEST_INPUT_FOLDER=" + devices;
    // The one line ends with where to read on.
    const std::string kManPage = " (\"man trundo\" says where the keys can be read)\n";
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string line;
    };
    const Case cases[] = {
        { "DISPLAY unset", { "env", "-u", "DISPLAY", noDevices, TRUNDO_BINARY },
            "trundo: no display to read the keyboard from: DISPLAY is not set; found no keyboard to read in "
                + devices + kManPage },
        { "a display with no server", { "env", "DISPLAY=" + noServer, noDevices, TRUNDO_BINARY },
            "trundo: cannot open display \"" + noServer + "\"; found no keyboard to read in " + devices
                + kManPage },
    };
    for (const Case& row : cases) {
        // A first start: with a display it would write the file and open the window.
        TrundoSession::Ended ended = session.RunCopy(row.argv);
        EXPECT_EQ(ended.status, 1) << row.what << ": " << ended.output;
        EXPECT_EQ(ended.output, row.line) << row.what;
        EXPECT_FALSE(ReadFile(session.Home().SettingsPath()))
            << row.what << ": the first-start file was written";
        EXPECT_FALSE(Exists(session.Home().RuntimeHome() + "/app-roster"))
            << row.what << ": the roster was reached, so a lock may have been taken";
    }
    // The copy that can read the keyboard still makes its first start.
    session.Start();
    EXPECT_TRUE(session.WaitForConfigWindow()) << "a start with the display never opened the window";
}

TEST(StartFailures, AFurtherStartBesideAStoppedCopyEndsNamingItInsteadOfHanging)
{
    TrundoSession session;
    Barrier barrier(session);
    barrier.WriteAsTheOnlyBinding();
    Process& running = session.Start();
    ASSERT_TRUE(session.WaitForRosterSocket()) << "the copy never made its socket";
    running.Signal(SIGSTOP);
    struct Resume {
        Process& process;
        ~Resume() { process.Signal(SIGCONT); }
    } resume { running };

    ExpectAFurtherStartEndsNaming(session, std::to_string(running.Pid()), "the stopped copy");
    EXPECT_EQ(session.CountRunningCopies(), 1) << "the further copy went on running";

    // Woken again, the copy does not act on the request that was given up,
    // and serves the next one.
    running.Signal(SIGCONT);
    // A request it still took would reach the application before the
    // sentinel's key, and its window would have a looper by then.
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_TRUE(session.ConfigWindows().empty()) << "the abandoned request opened the window later";
    EXPECT_EQ(CountThreads(running.Pid(), "looper"), 0) << "the abandoned request made a window";
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    EXPECT_TRUE(session.WaitForConfigWindow()) << "the woken copy did not serve the next start";
}

TEST(StartFailures, AFurtherStartBesideACopyStoppedBeforeItListensEndsNamingIt)
{
    // This process stands for a copy stopped in the middle of its start: it
    // holds the start lock, which names it, and has bound the socket but
    // does not listen on it yet.
    TrundoSession session;
    session.WriteSettings({});
    std::string socketPath = session.RosterSocket();
    std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    std::string lockPath = socketPath.substr(0, socketPath.size() - std::string(".sock").size()) + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0) << lockPath;
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    std::string pid = std::to_string(getpid());
    ASSERT_EQ(write(lock, (pid + "\n").data(), pid.size() + 1), static_cast<ssize_t>(pid.size() + 1));
    int bound = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    struct Close {
        std::vector<int> fds;
        ~Close()
        {
            for (int fd : fds)
                close(fd);
        }
    } closeAtEnd { { lock, bound } };

    ExpectAFurtherStartEndsNaming(session, pid, "the starting copy");
    EXPECT_EQ(session.CountRunningCopies(), 0) << "the further copy went on running";
    EXPECT_TRUE(Exists(socketPath)) << "the starting copy's socket was taken away";
}

TEST(StartFailures, AStoppedCopyWhoseQueueOfConnectionsIsFullIsNamedToo)
{
    // Every connection waiting for the stopped copy holds a descriptor here.
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 20000);
    if (raised.rlim_cur < 10000)
        GTEST_SKIP() << "cannot hold enough descriptors to fill the queue";
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore { limit };

    TrundoSession session;
    session.WriteSettings({});
    Process& running = session.Start();
    ASSERT_TRUE(session.WaitForRosterSocket()) << "the copy never made its socket";
    running.Signal(SIGSTOP);
    struct Resume {
        Process& process;
        std::vector<int> fds;
        ~Resume()
        {
            for (int fd : fds)
                close(fd);
            process.Signal(SIGCONT);
        }
    } resume { running, {} };
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", session.RosterSocket().c_str());
    bool full = false;
    while (!full && resume.fds.size() < 9000) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            resume.fds.push_back(fd);
        } else {
            full = errno == EAGAIN;
            close(fd);
        }
    }
    ASSERT_TRUE(full) << "the stopped copy's queue never filled";

    ExpectAFurtherStartEndsNaming(session, std::to_string(running.Pid()), "the stopped copy");
    EXPECT_EQ(session.CountRunningCopies(), 1) << "the further copy went on running";
}

// Each start runs as nobody, with a home of nobody's own, so that the
// folder's owner and mode are tested as they are for any user.
TEST(StartFailures, AnUnsoundRosterFolderKeepsEveryCopyFromRunning)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start trundo as another user";
    struct Case {
        const char* what;
        void (*make)(const std::string& folder, const std::string& root);
    };
    const Case cases[] = {
        { "made beforehand by another user",
            [](const std::string& folder, const std::string&) {
                ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            } },
        { "a symbolic link to nobody's own folder",
            [](const std::string& folder, const std::string& root) {
                std::string elsewhere = root + "/elsewhere";
                ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
                ASSERT_EQ(chown(elsewhere.c_str(), kNobody, kNobody), 0);
                ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
                ASSERT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0);
            } },
        { "mode 0755",
            [](const std::string& folder, const std::string&) {
                ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
                ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
                ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            } },
        { "a file",
            [](const std::string& folder, const std::string&) {
                WriteFile(folder, "", 0600);
                ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
            } },
    };
    for (const Case& row : cases) {
        TrundoSession session;
        const TempHome& home = session.Home();
        std::filesystem::path root = home.Root();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
        std::string folder = home.RuntimeHome() + "/app-roster";
        row.make(folder, home.Root());

        const std::vector<std::string> asNobody { "setpriv", "--reuid=65534", "--regid=65534",
            "--clear-groups", TrundoForAnyUser() };
        for (int start = 1; start <= 2; ++start) {
            TrundoSession::Ended ended = session.RunCopy(asNobody);
            EXPECT_EQ(ended.status, 1) << row.what << ", start " << start << ": " << ended.output;
            EXPECT_EQ(CountLines(ended.output), 1u) << row.what << ": " << ended.output;
            EXPECT_NE(ended.output.find("refusing folder " + folder), std::string::npos)
                << row.what << ": the line does not say which folder: " << ended.output;
            EXPECT_EQ(session.CountRunningCopies(), 0) << row.what << ": a copy runs";
        }
        EXPECT_FALSE(ReadFile(home.SettingsPath())) << row.what << ": the first-start file was written";
        EXPECT_TRUE(session.ConfigWindows().empty()) << row.what;
    }
}

// Without a runtime folder the roster's folder is in nobody's own cache,
// where another user cannot make it first; a sound one there serves as usual.
TEST(StartFailures, WithoutARuntimeFolderTheCopiesMeetInTheUsersOwnCache)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start trundo as another user";
    TrundoSession session(RuntimeDir::Unset);
    std::filesystem::path root = session.Home().Root();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
    session.WriteSettings({});
    ASSERT_EQ(chown(session.Home().SettingsPath().c_str(), kNobody, kNobody), 0);
    const std::vector<std::string> asNobody { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
        TrundoForAnyUser() };

    Process running(asNobody, {}, session.OutputPath());
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string folder = session.Home().CacheHome() + "/app-roster-" + host;
    ASSERT_TRUE(WaitUntil([&] { return session.CountRunningCopies() == 1 && Exists(folder); }))
        << "the copy never made its folder " << folder << ": " << ReadFile(session.OutputPath()).value_or("");
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    TrundoSession::Ended further = session.RunCopy(asNobody);
    EXPECT_EQ(further.status, 0) << further.output;
    EXPECT_TRUE(session.WaitForConfigWindow()) << "the hand-off through the cache folder opened no window";
    EXPECT_EQ(session.CountRunningCopies(), 1);
}
