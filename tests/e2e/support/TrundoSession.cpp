/*
 * Runs the real binary in a temporary home and watches it from outside, through the log its marker
 * scripts write, through /proc and through the X server. Start keeps the running copy in m_trundo,
 * which the key and listening waits consult, while further copies live only as long as the call
 * that runs them. Command puts the user switch stored by RunAsUser in front of a program, so
 * RunAsUser has to come before Start to affect it. RunCopy is the exception and runs its argv as
 * given.
 */
#include "TrundoSession.h"

#include "Files.h"
#include "SharedBuild.h"
#include "ThreadNames.h"
#include "Wait.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace testsupport {

TrundoSession::TrundoSession(RuntimeDir runtimeDir, Screen screen)
    : m_home(runtimeDir)
    , m_xvfb(screen == Screen::Xvfb ? std::make_unique<Xvfb>() : nullptr)
{
    std::filesystem::create_directories(m_home.Home() + "/bin");
}

TrundoSession::~TrundoSession()
{
    // Stopping here, before any member is destroyed, means the copy ends while its X server and
    // home still exist.
    if (m_trundo)
        m_trundo->Stop();
}

std::string TrundoSession::SettingsBytes(const std::vector<std::string>& texts)
{
    std::string bytes;
    // The result has 39 NUL-terminated texts whatever the input: { "a", "b" } gives "a", NUL, "b",
    // NUL and 37 more NULs, 41 bytes in all. Texts past the 39th are ignored.
    for (size_t slot = 0; slot < 39; ++slot) {
        if (slot < texts.size())
            bytes += texts[slot];
        bytes += '\0';
    }
    return bytes;
}

void TrundoSession::WriteSettings(const std::vector<std::string>& texts)
{
    WriteFile(m_home.SettingsPath(), SettingsBytes(texts), 0600);
}

void TrundoSession::RunAsUser(unsigned uid, unsigned gid, const std::vector<std::string>& wrapper)
{
    // A failed ASSERT returns from this function at once, leaving m_asUser as it was, so later
    // copies would still run as before.
    ASSERT_EQ(geteuid(), 0u) << "only root can run trundo as another user";
    // The iterator yields what is inside the root but not the root itself, which therefore gets
    // its own lchown below. Only entries that exist at this moment change owner.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home.Root()))
        ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    ASSERT_EQ(lchown(m_home.Root().c_str(), uid, gid), 0);
    m_asUser = { "setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
        "--clear-groups", "--" };
    m_asUser.insert(m_asUser.end(), wrapper.begin(), wrapper.end());
}

bool TrundoSession::UserCanRunTrundo() const
{
    // The probe asks the question as the other user: the switch command, then "/usr/bin/test -x"
    // on the last element of Command(TRUNDO_BINARY), which is the very path a start would use.
    std::vector<std::string> probe = Command("/usr/bin/test");
    probe.insert(probe.end(), { "-x", Command(TRUNDO_BINARY).back() });
    return Run(probe) == 0;
}

std::vector<std::string> TrundoSession::Command(const std::string& program) const
{
    std::vector<std::string> argv = m_asUser;
    // Another user may not reach the build tree itself.
    argv.push_back(!m_asUser.empty() && program == TRUNDO_BINARY ? TrundoForAnyUser() : program);
    return argv;
}

Process& TrundoSession::Start(
    const std::string& program, const std::map<std::string, std::string>& environment)
{
    // The new process is created before the old one is released, and a reference returned by an
    // earlier Start is no longer valid afterwards.
    m_trundo = std::make_unique<Process>(Command(program), environment, OutputPath());
    return *m_trundo;
}

namespace {

    // The inodes of the Unix sockets in the listening state, from the
    // kernel's table: a listening socket has __SO_ACCEPTCON (0x10000) among
    // its flags.
    std::set<std::string> ListeningUnixSockets()
    {
        std::set<std::string> inodes;
        std::istringstream table(ReadFile("/proc/net/unix").value_or(""));
        std::string line;
        std::getline(table, line); // the header
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string number, references, protocol, flags, type, state, inode;
            // The socket's path, if it has one, follows the inode and is not needed. A line with
            // fewer than seven fields is skipped.
            if (!(fields >> number >> references >> protocol >> flags >> type >> state >> inode))
                continue;
            if (std::stoul(flags, nullptr, 16) & 0x10000)
                inodes.insert(inode);
        }
        return inodes;
    }

    // The inodes of the sockets among pid's descriptors.
    std::set<std::string> SocketsOf(pid_t pid)
    {
        std::set<std::string> inodes;
        std::error_code error;
        for (const auto& fd :
            std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            // A socket's link reads "socket:[12345]", 14 characters, so substr(8, 5) leaves
            // "12345", the form the inode has in the kernel's table. A descriptor closed meanwhile
            // gives an empty target, which fails the prefix test before back() is reached.
            std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (target.rfind("socket:[", 0) == 0 && target.back() == ']')
                inodes.insert(target.substr(8, target.size() - 9));
        }
        return inodes;
    }

}

bool TrundoSession::WaitForRosterSocket(std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return Exists(RosterSocket()); }, timeout);
}

bool TrundoSession::WaitUntilListening(std::chrono::milliseconds timeout)
{
    return m_trundo && WaitUntilListening(*m_trundo, timeout);
}

bool TrundoSession::WaitUntilListening(Process& copy, std::chrono::milliseconds timeout)
{
    // An ended copy makes the condition true merely to cut the wait short; the IsRunning() check
    // after the wait then turns that into false.
    return WaitUntil(
               [&] {
                   if (!copy.IsRunning())
                       return true;
                   // The kernel's table covers other processes' sockets too, so only an inode that
                   // is also among this copy's descriptors counts.
                   std::set<std::string> listening = ListeningUnixSockets();
                   for (const std::string& inode : SocketsOf(copy.Pid())) {
                       if (listening.count(inode))
                           return true;
                   }
                   return false;
               },
               timeout)
        && copy.IsRunning();
}

int TrundoSession::RunFurtherCopy(std::chrono::milliseconds timeout)
{
    Process copy(Command(TRUNDO_BINARY), {}, OutputPath());
    auto status = copy.Wait(timeout);
    return status ? *status : -1;
}

TrundoSession::Ended TrundoSession::RunCopy(std::vector<std::string> argv,
    const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout)
{
    // A numbered file for each run, copy-1.out, copy-2.out and so on, keeps this output apart from
    // the running copy's and from earlier runs.
    std::string output = m_home.Root() + "/copy-" + std::to_string(++m_copies) + ".out";
    std::optional<int> status;
    {
        // The inner block destroys the process before its output is read, so a copy that ran out
        // of time has no more chance to write.
        Process copy(std::move(argv), environment, output);
        status = copy.Wait(timeout);
    }
    return { status ? *status : -1, ReadFile(output).value_or("") };
}

std::string TrundoSession::RosterSocket() const
{
    // The name contains the display, so this needs a session with Screen::Xvfb; m_xvfb is null
    // otherwise.
    return m_home.RuntimeHome() + "/app-roster/application@x-vnd.velmora-trundo,x11-" + m_xvfb->DisplayName()
        + ".sock";
}

std::string TrundoSession::Marker(const std::string& name)
{
    std::string path = m_home.Home() + "/bin/" + name;
    // Appending lets the launches of all markers gather in one log. The name stands inside single
    // quotes in the script and must not contain one itself.
    WriteExecutable(path, "#!/bin/sh\necho '" + name + "' >> '" + LogPath() + "'\n");
    return path;
}

std::vector<std::string> TrundoSession::Launches() const
{
    std::vector<std::string> lines;
    std::string text = ReadFile(LogPath()).value_or("");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without its newline still counts: "a\nb" gives "a" and "b", while "a\n"
        // gives just "a".
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool TrundoSession::WaitForLaunches(size_t count, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return Launches().size() >= count; }, timeout);
}

bool TrundoSession::WaitUntilReadingKeys(std::chrono::milliseconds timeout)
{
    // Start must have been called before. As in WaitUntilListening, an ended copy stops the wait
    // early and the final check reports false.
    return WaitUntil(
               [&] { return !m_trundo->IsRunning() || CountThreads(m_trundo->Pid(), "x11-keyboard") > 0; },
               timeout)
        && m_trundo->IsRunning();
}

bool TrundoSession::ProgramsRunning() const
{
    return ProcessesRun(m_home.Home() + "/bin/");
}

bool TrundoSession::TapUntil(
    const std::string& key, const std::function<bool()>& effect, std::chrono::milliseconds wait)
{
    // The effect is looked at only after a tap, so even one that already holds costs a key press.
    // With the default wait, eight fruitless taps take about 16 seconds.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (m_trundo && !m_trundo->IsRunning())
            return false;
        X().Xdotool({ "key", key });
        if (WaitUntil(effect, wait))
            return true;
    }
    return false;
}

int TrundoSession::CountRunningCopies() const
{
    // Entries in environ end with NUL; including it keeps a home of /tmp/a from matching a process
    // whose home is /tmp/ab.
    std::string homeEntry = "HOME=" + m_home.Home() + '\0';
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char target[4096];
        // readlink adds no NUL, so the string is built from the returned length. A process that
        // has ended, or whose link may not be read, gives -1 and is passed over.
        ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0 || !IsTrundoProgram(std::string(target, size_t(length))))
            continue;
        std::string environment = ReadFile("/proc/" + pid + "/environ").value_or("");
        std::string state = ReadFile("/proc/" + pid + "/stat").value_or("");
        // stat holds the state right after the name in parentheses, as in "1234 (trundo) Z".
        bool zombie = state.find(") Z") != std::string::npos;
        if (!zombie && environment.find(homeEntry) != std::string::npos)
            ++count;
    }
    closedir(proc);
    return count;
}

std::vector<std::string> TrundoSession::ConfigWindows() const
{
    // Without an X server of its own the session has no windows to report, so WaitForConfigWindow
    // cannot succeed either.
    if (!m_xvfb)
        return {};
    return m_xvfb->FindWindows(std::string("^") + kWindowTitle + "$");
}

bool TrundoSession::WaitForConfigWindow(std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return !ConfigWindows().empty(); }, timeout);
}

}
