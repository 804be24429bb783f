// Every way the desktop services start a program detaches it from us in the
// same way, whatever state the caller is in: the caller here blocks and
// ignores signals, holds descriptors without close-on-exec, reads its
// standard input from a pipe and carries the variables of its own launch.

#include "DesktopTestHome.h"
#include "Files.h"
#include "ProbeReport.h"
#include "Wait.h"
#include "desktop/ActivationToken.h"
#include "desktop/Desktop.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Values that no launcher would set by itself, so finding one in the probe's report proves that it
// was inherited from the caller.
constexpr const char* kBogusDesktopFile = "/nonexistent/caller.desktop";
constexpr const char* kBogusDesktopPid = "4242424";
constexpr const char* kBogusStartupId = "caller-startup-id";
constexpr const char* kBogusActivationToken = "caller-activation-token";

// What a descriptor of this process leads to, such as "/dev/null" or a pipe's name. readlink adds
// no terminating zero, so the string is cut by the length, and a failure gives an empty string.
std::string LinkTarget(int fd)
{
    char target[4096];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return std::string(target, length > 0 ? length : 0);
}

// One way to start the probe. Routes whose service reports no pid leave "team" untouched, which
// the test recognises by its starting value of -1.
struct Route {
    const char* name;
    // Whether the program is started through GIO, which sets its own values
    // of the launch variables.
    bool throughGio;
    // Starts the probe; the case folder is the route's own.
    std::function<status_t(const std::string& folder, team_id* team)> launch;
};

const Route kRoutes[] = {
    { "SpawnDetached", false,
        [](const std::string&, team_id* team) {
            return desktop::SpawnDetached(ProbeProgram(), { "x" }, team);
        } },
    { "LaunchFileExecutable", false,
        [](const std::string&, team_id* team) { return desktop::LaunchFile(ProbeProgram(), team); } },
    { "LaunchDesktopEntry", true,
        [](const std::string&, team_id*) {
            // Written at launch time into the shared applications folder, under a name that no
            // other case uses. The id passed below is the file name without ".desktop".
            WriteFile(DesktopTestHome::Get().UserApplications() + "/trundo-route-entry.desktop",
                DesktopEntryText(ExecArgument(ProbeProgram())));
            return desktop::LaunchDesktopEntry("trundo-route-entry");
        } },
    { "LaunchFileDesktopEntry", true,
        [](const std::string& folder, team_id* team) {
            // Marked trusted, as an entry outside the applications folders must be.
            WriteFile(folder + "/probe.desktop", DesktopEntryText(ExecArgument(ProbeProgram())), 0755);
            return desktop::LaunchFile(folder + "/probe.desktop", team);
        } },
    { "DefaultHandlerOfText", true,
        [](const std::string& folder, team_id*) {
            // The file counts as text/plain, for which mimeapps.list names the handler that runs
            // the probe.
            WriteFile(folder + "/notes.txt", "plain words\n");
            return desktop::OpenWithDefaultHandler(folder + "/notes.txt");
        } },
    { "DefaultHandlerOfFolder", true,
        [](const std::string& folder, team_id*) { return desktop::OpenWithDefaultHandler(folder); } },
};

// GoogleTest finds this by the argument's namespace and uses it in its messages; otherwise it
// would print the parameter as raw bytes.
void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

class DetachedLaunch : public ::testing::TestWithParam<Route> {
protected:
    // Puts the process into the state that a launch must not pass on. The order matters little,
    // except that the shared home comes first, so that its handlers exist before any launch makes
    // GIO look for them.
    void SetUp() override
    {
        DesktopTestHome& home = DesktopTestHome::Get();
        m_folder = home.CaseFolder(GetParam().name);
        m_report = home.Root() + "/" + GetParam().name + ".report";
        // The probe inherits this variable. A report file per route keeps one route's probe from
        // being taken for another's.
        setenv("TRUNDO_PROBE_REPORT", m_report.c_str(), 1);
        setenv("GIO_LAUNCHED_DESKTOP_FILE", kBogusDesktopFile, 1);
        setenv("GIO_LAUNCHED_DESKTOP_FILE_PID", kBogusDesktopPid, 1);
        setenv("DESKTOP_STARTUP_ID", kBogusStartupId, 1);
        setenv("XDG_ACTIVATION_TOKEN", kBogusActivationToken, 1);
        // The counterpart of the values above: an ordinary variable, which must reach the program.
        setenv("TRUNDO_CALLER_MARKER", "kept", 1);

        sigset_t blocked;
        sigemptyset(&blocked);
        for (int number : { SIGUSR1, SIGTERM, SIGCHLD, SIGALRM, SIGINT })
            sigaddset(&blocked, number);
        // A blocked mask passes through both fork and exec, so the launcher has to clear it.
        // SIGCHLD is among the blocked signals, so reaping a helper must not depend on its
        // delivery.
        pthread_sigmask(SIG_BLOCK, &blocked, &m_savedMask);
        // Ignored signals stay ignored across exec, while handlers are reset to the default, so
        // ignoring is the case that can leak into a program.
        m_savedPipe = signal(SIGPIPE, SIG_IGN);
        m_savedFileSize = signal(SIGXFSZ, SIG_IGN);
        m_savedHangUp = signal(SIGHUP, SIG_IGN);

        // Descriptors as a library might leave them: no close-on-exec.
        m_openFds.push_back(open("/dev/null", O_RDONLY));
        // The read end becomes standard input below. The write end stays open until TearDown, as
        // one more descriptor that must not reach the program.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        m_openFds.push_back(pipeFds[1]);
        m_openFds.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
        // Standard input from a pipe, so that /dev/null in the program is
        // its launcher's doing.
        m_savedStdin = dup(STDIN_FILENO);
        // Once descriptor 0 refers to the pipe, the original number is closed, so the read end is
        // not held open twice.
        dup2(pipeFds[0], STDIN_FILENO);
        close(pipeFds[0]);
    }

    void TearDown() override
    {
        dup2(m_savedStdin, STDIN_FILENO);
        close(m_savedStdin);
        for (int fd : m_openFds)
            close(fd);
        signal(SIGPIPE, m_savedPipe);
        signal(SIGXFSZ, m_savedFileSize);
        signal(SIGHUP, m_savedHangUp);
        pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
        for (const char* name :
            { "TRUNDO_PROBE_REPORT", "GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID",
                "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "TRUNDO_CALLER_MARKER" })
            unsetenv(name);
        // Drops a token that a failed launch may have left unused, which would otherwise go to the
        // next test's program.
        desktop::TakeActivationToken();
    }

    std::string m_folder;
    std::string m_report;
    std::vector<int> m_openFds;
    int m_savedStdin = -1;
    sigset_t m_savedMask;
    sighandler_t m_savedPipe, m_savedFileSize, m_savedHangUp;
};

TEST_P(DetachedLaunch, ProgramRunsDetachedFromTheCaller)
{
    // Read before the launch, to compare with what the probe finds at its own descriptors 1 and 2.
    std::string ourStdout = LinkTarget(STDOUT_FILENO), ourStderr = LinkTarget(STDERR_FILENO);
    team_id team = -1;
    ASSERT_EQ(GetParam().launch(m_folder, &team), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the launched probe never wrote its report to " << m_report;

    // Blocked and ignored signals are separate states, so each needs its own check: the mask is
    // per thread, the ignoring per process.
    EXPECT_EQ(report->blockedSignals, std::set<int>()) << "the caller's blocked signals were passed on";
    EXPECT_EQ(report->nonDefaultSignals, std::set<int>()) << "the caller's ignored signals were passed on";
    EXPECT_TRUE(report->LeadsItsSession()) << "pid " << report->pid << " is in session " << report->session;
    // A different parent means that the program was handed over to another process, so we need not
    // reap it when it ends.
    EXPECT_NE(report->parent, getpid()) << "the program is still our child";

    // The whole map is compared, so a leaked descriptor fails the test as an extra entry. Had the
    // caller's pipe been passed on, entry 0 would name the pipe instead of /dev/null.
    std::map<int, std::string> expectedFds = { { 0, "/dev/null" }, { 1, ourStdout }, { 2, ourStderr } };
    EXPECT_EQ(report->descriptors, expectedFds) << "only stdin from /dev/null and our stdout and stderr";

    EXPECT_EQ(report->Variable("TRUNDO_CALLER_MARKER"), "kept") << "the user's environment was not passed on";
    // No token was set for this launch, so both variables must be absent; the caller's own values
    // belong to its own start.
    EXPECT_EQ(report->Variable("DESKTOP_STARTUP_ID"), std::nullopt);
    EXPECT_EQ(report->Variable("XDG_ACTIVATION_TOKEN"), std::nullopt);
    if (GetParam().throughGio) {
        // GIO may set these itself, so the check is just that the caller's values are gone.
        // Without GIO nothing sets them, and they must be absent.
        EXPECT_NE(report->Variable("GIO_LAUNCHED_DESKTOP_FILE"), kBogusDesktopFile);
        EXPECT_NE(report->Variable("GIO_LAUNCHED_DESKTOP_FILE_PID"), kBogusDesktopPid);
    } else {
        EXPECT_EQ(report->Variable("GIO_LAUNCHED_DESKTOP_FILE"), std::nullopt);
        EXPECT_EQ(report->Variable("GIO_LAUNCHED_DESKTOP_FILE_PID"), std::nullopt);
    }
    // Still -1 when the route reports no pid; otherwise it must be the program itself, not a
    // helper process that started it.
    if (team != -1) {
        EXPECT_EQ(team, report->pid) << "team is not the launched program's pid";
    }

    // The probe ends right after its report; neither it nor a helper of the
    // launch may stay behind as our child (a zombie).
    EXPECT_TRUE(WaitUntil([] { return ChildrenOf(getpid()).empty(); }))
        << "a child of the test process was never reaped: " << DescribeChildrenOf(getpid());
}

TEST_P(DetachedLaunch, TheDesktopsTokenReachesTheNextProgramOnly)
{
    // Naming the token after the route shows up one left behind by another route.
    std::string token = std::string("token-of-") + GetParam().name;
    desktop::SetActivationToken(token);
    ASSERT_EQ(GetParam().launch(m_folder, nullptr), B_OK);
    auto report = WaitForProbeReport(m_report);
    ASSERT_TRUE(report) << "the launched probe never wrote its report to " << m_report;
    // Wayland programs read the first variable and X11 programs the second, so the token has to be
    // in both.
    EXPECT_EQ(report->Variable("XDG_ACTIVATION_TOKEN"), token);
    EXPECT_EQ(report->Variable("DESKTOP_STARTUP_ID"), token);

    // The token was used up: the next program gets none, nor the caller's.
    std::string secondReport = m_report + ".second";
    // A new file, since the first report still exists and would satisfy the wait at once.
    setenv("TRUNDO_PROBE_REPORT", secondReport.c_str(), 1);
    ASSERT_EQ(GetParam().launch(m_folder, nullptr), B_OK);
    report = WaitForProbeReport(secondReport);
    ASSERT_TRUE(report) << "the second probe never wrote its report to " << secondReport;
    // Absent means neither the used token nor the bogus value that SetUp put into the caller's
    // environment.
    EXPECT_EQ(report->Variable("XDG_ACTIVATION_TOKEN"), std::nullopt);
    EXPECT_EQ(report->Variable("DESKTOP_STARTUP_ID"), std::nullopt);
    EXPECT_TRUE(WaitUntil([] { return ChildrenOf(getpid()).empty(); }))
        << "a child of the test process was never reaped: " << DescribeChildrenOf(getpid());
}

// The route's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryRoute, DetachedLaunch, ::testing::ValuesIn(kRoutes),
    [](const ::testing::TestParamInfo<Route>& paramInfo) { return paramInfo.param.name; });

}
