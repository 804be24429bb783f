/*
 * Builds a private GNOME desktop out of child processes and drives it by running command-line
 * tools against it. The constructor starts two buses, then the shell, then gsd-media-keys, and
 * waits for signs of readiness before a later stage may use an earlier one; the first stage that
 * fails records its reason and ends the start. Afterwards the helpers run gsettings, dconf,
 * dbus-send and the key program through Output, which collects their text in files under m_root.
 * Settle and Pass build on these: a probe shortcut appends to a log, and the growth of that log
 * shows that gsd has caught up.
 */
#include "GnomeDesktop.h"

#include "Files.h"
#include "Wait.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

namespace testsupport {

namespace {

    constexpr const char* kShell = "/usr/bin/gnome-shell";
    constexpr const char* kMediaKeys = "/usr/libexec/gsd-media-keys";
    constexpr const char* kDconfService = "/usr/libexec/dconf-service";
    // Debian's own, for which python3-gi is built (not one a version manager put first on PATH).
    constexpr const char* kPython = "/usr/bin/python3";
    // The shell is told to create this socket, and the same name is later handed to gsd and put
    // into WAYLAND_DISPLAY.
    constexpr const char* kWaylandSocket = "wayland-gnome-trundo";
    // This bus name and the next serve as readiness signs: the constructor polls until each has an
    // owner.
    constexpr const char* kMediaKeysName = "org.gnome.SettingsDaemon.MediaKeys";
    constexpr const char* kRemoteDesktopName = "org.gnome.Mutter.RemoteDesktop";
    constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
    constexpr const char* kCustomSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    constexpr const char* kEntryFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
    constexpr const char* kProbeId = "test-probe";
    constexpr auto kStartTimeout = std::chrono::seconds(60);
    // gsd takes a change in about 0.1 s; a loaded machine takes longer.
    constexpr auto kRetap = std::chrono::milliseconds(1000);

    // An empty services leaves the servicedir element out, so that bus starts nothing on demand.
    // The policy lets any connection own any name and send to any other, which the stock system
    // bus policy would refuse.
    std::string BusConfig(const std::string& type, const std::string& address, const std::string& services)
    {
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>"
            + type + "</type><listen>" + address + "</listen><auth>EXTERNAL</auth>\n"
            + (services.empty() ? "" : "<servicedir>" + services + "</servicedir>\n")
            + "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }

    // Runs argv to its end (at most 20 s); what it printed, or nullopt.
    std::optional<std::string> Output(const std::vector<std::string>& argv, const std::string& scratch)
    {
        // Removed first, so that text left by an earlier call with the same scratch file cannot be
        // taken for this one's. A file that does not exist is no error here.
        std::filesystem::remove(scratch);
        Process process(argv, {}, scratch);
        auto status = process.Wait(std::chrono::seconds(20));
        if (!status || *status != 0)
            return std::nullopt;
        // A command that succeeds without printing gives an empty string, which callers can tell
        // from the nullopt of a timeout or a nonzero exit.
        return ReadFile(scratch).value_or("");
    }

    // In a mount and network namespace of its own, with a private folder
    // for X sockets, so that nothing of the desktop meets the machine's; an
    // X display the test has (the configuration window's) is not its own.
    std::vector<std::string> Isolated(const std::vector<std::string>& argv)
    {
        // The arguments reach sh as positional parameters, so it never parses their text: two of
        // them make the command end in exec "$1" "$2". A failed mount is passed over. The exec
        // puts the program in the place of sh, which makes it a direct child of unshare, where
        // StuckSpawns looks for it. Since "$10" would read as $1 followed by 0, argv may hold at
        // most nine entries.
        std::string command = "unset DISPLAY; mount -t tmpfs tmpfs /tmp/.X11-unix 2>/dev/null; exec";
        for (size_t i = 0; i < argv.size(); ++i)
            command += " \"$" + std::to_string(i + 1) + "\"";
        // With --fork unshare stays as the parent, and --kill-child ends the program when unshare
        // itself dies, so stopping the launcher stops both. The last "sh" fills $0, which lets
        // argv begin at $1.
        std::vector<std::string> wrapped { "unshare", "--mount", "--net", "--fork", "--kill-child", "sh",
            "-c", command, "sh" };
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    // GNOME Shell 43 starts ibus-daemon through a child-setup function written
    // in JavaScript, which the forked child runs before its exec. When another
    // of the shell's threads held GLib's type lock at the fork, the child waits
    // for that lock forever, and the shell, reading the child's pipe, waits with
    // it: a few starts in a hundred on a loaded machine. A child that still runs
    // the shell's own program seconds after it was forked is such a child;
    // once it is ended, the shell's spawn returns as if ibus-daemon had started
    // and quit, which is what a desktop without ibus makes of it anyway.
    class StuckSpawns {
    public:
        // launcher: the process that runs the shell (Isolated's unshare).
        void EndThoseOf(pid_t launcher)
        {
            auto now = std::chrono::steady_clock::now();
            for (pid_t shell : ChildrenOf(launcher)) {
                // Until its exec, the launcher's child is still sh and is passed over.
                if (ProgramOf(shell) != kShell)
                    continue;
                for (pid_t child : ChildrenOf(shell)) {
                    // A child that got through its exec shows another program and is left alone.
                    // One already killed may stay listed for a while and must not be reported
                    // twice.
                    if (ProgramOf(child) != kShell || m_ended.count(child))
                        continue;
                    // emplace keeps the time already stored for a known child: first seen at 10 s,
                    // it is spared at 12 s and killed by the first poll from 13 s on. This needs
                    // the same object across polls.
                    auto seen = m_firstSeen.emplace(child, now).first->second;
                    // When kill fails, the child is not recorded as ended, so a later poll may try
                    // it again.
                    if (now - seen < kStuck || kill(child, SIGKILL) != 0)
                        continue;
                    m_ended.insert(child);
                    std::fprintf(stderr,
                        "GNOME Shell's child %d was stuck between its fork and its exec: "
                        "ended it\n",
                        int(child));
                }
            }
        }

    private:
        static constexpr auto kStuck = std::chrono::seconds(3);
        std::map<pid_t, std::chrono::steady_clock::time_point> m_firstSeen;
        std::set<pid_t> m_ended;
    };

    // For "test-probe" this gives kEntryFolder followed by "test-probe/". The closing slash is
    // needed: GSettings paths and dconf folders both end in one.
    std::string EntryPath(const std::string& id)
    {
        return std::string(kEntryFolder) + id + "/";
    }

    // Nothing is escaped, so text must hold no single quote itself.
    std::string Quoted(const std::string& text)
    {
        return "'" + text + "'";
    }

}

// Returns at the first thing missing. Files are only checked for being executable, while the
// Python binding and the namespaces are tried out, as no file's presence would prove that they
// work.
std::optional<std::string> GnomeDesktop::MissingPart()
{
    for (const char* program : { kShell, kMediaKeys, kDconfService }) {
        if (access(program, X_OK) != 0)
            return std::string(program)
                + " is not installed (tools/install-deps installs gnome-shell, "
                  "gnome-settings-daemon and dconf-cli)";
    }
    for (const char* program : { "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/gsettings",
             "/usr/bin/dconf", "/usr/bin/unshare", kPython }) {
        if (access(program, X_OK) != 0)
            return std::string(program) + " is not installed (tools/install-deps installs it)";
    }
    if (Run({ kPython, "-c", "from gi.repository import Gio" }) != 0)
        return std::string("python3-gi is not installed (tools/install-deps installs it)");
    // Asks for the same namespaces as Isolated does, around a program that does nothing.
    if (Run({ "unshare", "--mount", "--net", "--fork", "true" }) != 0)
        return std::string("this user may not make mount and network namespaces (the GNOME desktop runs as "
                           "root, or with user namespaces)");
    return std::nullopt;
}

// After a failed stage the later process pointers stay null and the test's own WAYLAND_DISPLAY
// stays unset; callers must look at Failure() before using the desktop.
GnomeDesktop::GnomeDesktop(const std::string& root)
    : m_root(root)
{
    std::filesystem::create_directories(m_root + "/services");
    // Keeps the processes started below from finding a compositor the test was run under.
    // m_savedEnvironment was built before this body and already holds the old value.
    unsetenv("WAYLAND_DISPLAY");

    // dconf is the one service the session bus starts: the settings' writer.
    WriteFile(m_root + "/services/ca.desrt.dconf.service",
        std::string("[D-BUS Service]\nName=ca.desrt.dconf\nExec=") + kDconfService + "\n");
    // Sockets at a path in the file system can be reached from another network namespace, which
    // abstract ones cannot; the shell and gsd depend on that.
    m_busAddress = "unix:path=" + m_root + "/session-bus";
    m_systemBusAddress = "unix:path=" + m_root + "/system-bus";
    WriteFile(m_root + "/session-bus.conf", BusConfig("session", m_busAddress, m_root + "/services"));
    WriteFile(m_root + "/system-bus.conf", BusConfig("system", m_systemBusAddress, ""));
    // The buses and everything they start take the test's home and folders.
    m_sessionBus = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon", "--nofork",
                                                 "--config-file=" + m_root + "/session-bus.conf" },
        std::map<std::string, std::string> {}, m_root + "/session-bus.log");
    m_systemBus = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon", "--nofork",
                                                "--config-file=" + m_root + "/system-bus.conf" },
        std::map<std::string, std::string> {}, m_root + "/system-bus.log");
    // Set before the shell, gsd and the gsettings calls, which find their buses through these
    // variables.
    setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBusAddress.c_str(), 1);
    if (!WaitForName("org.freedesktop.DBus", std::chrono::seconds(30))) {
        Fail("the session bus did not start (" + m_root + "/session-bus.log)");
        return;
    }

    std::map<std::string, std::string> desktop { { "XDG_CURRENT_DESKTOP", "GNOME" },
        { "XDG_SESSION_TYPE", "wayland" } };
    m_shell = std::make_unique<Process>(
        Isolated({ kShell, "--headless", "--wayland", "--no-x11",
            std::string("--wayland-display=") + kWaylandSocket, "--virtual-monitor", "1024x768" }),
        desktop, m_root + "/gnome-shell.log");
    StuckSpawns stuckSpawns;
    // The wait ends on the log line or on the shell's exit, so that a crash does not cost the full
    // timeout; the IsRunning check after it tells the two apart. The RemoteDesktop name is awaited
    // as well, because key presses go through that interface.
    if (!WaitUntil(
            [&] {
                stuckSpawns.EndThoseOf(m_shell->Pid());
                return ReadFile(m_root + "/gnome-shell.log").value_or("").find("GNOME Shell started")
                    != std::string::npos
                    || !m_shell->IsRunning();
            },
            kStartTimeout)
        || !m_shell->IsRunning() || !WaitForName(kRemoteDesktopName, std::chrono::seconds(10))) {
        std::string log = ReadFile(m_root + "/gnome-shell.log").value_or("");
        // Keeps the last 2000 characters: a log of 5000 is cut from position 3000, a shorter one
        // is taken whole.
        Fail("gnome-shell did not start; its log ends:\n"
            + log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
        return;
    }
    m_waylandDisplay = kWaylandSocket;

    // gsd gets the display through its own map; the test's environment follows only once
    // everything runs.
    desktop["WAYLAND_DISPLAY"] = m_waylandDisplay;
    desktop["GDK_BACKEND"] = "wayland";
    m_mediaKeys
        = std::make_unique<Process>(Isolated({ kMediaKeys }), desktop, m_root + "/gsd-media-keys.log");
    if (!WaitForName(kMediaKeysName, kStartTimeout)) {
        Fail("gsd-media-keys did not start (" + m_root + "/gsd-media-keys.log)");
        return;
    }

    setenv("WAYLAND_DISPLAY", m_waylandDisplay.c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
}

// Clients stop before the buses they are connected to. The null checks cover a start that failed
// halfway.
GnomeDesktop::~GnomeDesktop()
{
    for (auto* process : { &m_mediaKeys, &m_shell }) {
        if (*process)
            (*process)->Stop();
    }
    // dconf-service, which the bus started, ends with its bus.
    for (auto* process : { &m_sessionBus, &m_systemBus }) {
        if (*process)
            (*process)->Stop();
    }
}

void GnomeDesktop::Fail(const std::string& what)
{
    m_failure = what;
}

// A dbus-send that fails counts as no owner, so this can be polled even before the bus listens on
// its socket.
bool GnomeDesktop::NameHasOwner(const std::string& name) const
{
    auto output
        = Output({ "dbus-send", "--bus=" + m_busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name },
            m_root + "/dbus-send.out");
    return output && output->find("boolean true") != std::string::npos;
}

bool GnomeDesktop::WaitForName(const std::string& name, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return NameHasOwner(name); }, timeout);
}

// The key program's output is read as whitespace-separated integers, up to the first text that is
// not one. Output's limit of 20 s bounds the whole sequence, its pauses included.
std::vector<long long> GnomeDesktop::Keys(const std::vector<std::string>& steps) const
{
    std::vector<std::string> argv { kPython, GNOME_KEYS_PROGRAM };
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto output = Output(argv, m_root + "/gnome-keys.out");
    std::vector<long long> times;
    if (!output)
        return times;
    std::stringstream lines(*output);
    long long time;
    while (lines >> time)
        times.push_back(time);
    return times;
}

// Modifiers are released in reverse order: code 87 with { 42, 125 } gives +42 +125 +87 -87 -125
// -42. Success means one confirmation time for each step.
bool GnomeDesktop::Tap(int code, const std::vector<int>& modifiers) const
{
    std::vector<std::string> steps;
    for (int modifier : modifiers)
        steps.push_back("+" + std::to_string(modifier));
    steps.push_back("+" + std::to_string(code));
    steps.push_back("-" + std::to_string(code));
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        steps.push_back("-" + std::to_string(*modifier));
    return Keys(steps).size() == steps.size();
}

std::optional<std::string> GnomeDesktop::Gsettings(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv { "gsettings" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Output(argv, m_root + "/gsettings.out");
}

std::string GnomeDesktop::Dump() const
{
    return Output({ "dconf", "dump", "/" }, m_root + "/dconf-dump.out").value_or("(dconf dump failed)");
}

std::vector<std::string> GnomeDesktop::CustomShortcutList() const
{
    std::vector<std::string> paths;
    std::string text = Gsettings({ "get", kMediaKeysSchema, "custom-keybindings" }).value_or("");
    // "['/a/', '/b/']" or "@as []": paths hold no quote.
    size_t at = 0;
    // In "['/a/', '/b/']" the first pair of quotes is at 1 and 5, so substr(2, 3) gives /a/ and
    // the search goes on from 6. A failed read yields the same empty result as an empty list.
    while ((at = text.find('\'', at)) != std::string::npos) {
        size_t end = text.find('\'', at + 1);
        if (end == std::string::npos)
            break;
        paths.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return paths;
}

namespace {

    // The inverse of the parsing in CustomShortcutList: two paths give "['/a/', '/b/']", none give
    // "[]". gsettings knows the key's type, so the empty list needs no type prefix.
    std::string ListText(const std::vector<std::string>& paths)
    {
        std::string text = "[";
        for (size_t i = 0; i < paths.size(); ++i)
            text += (i ? ", " : "") + Quoted(paths[i]);
        return text + "]";
    }

}

// The entry's own keys are written before its path joins the list, so whoever reacts to the list
// finds the entry complete. An id already listed would be listed twice.
bool GnomeDesktop::AddCustomShortcut(
    const std::string& id, const std::string& name, const std::string& binding, const std::string& command)
{
    // The custom schema has no fixed path, so gsettings takes it as schema:path.
    std::string schema = std::string(kCustomSchema) + ":" + EntryPath(id);
    for (const auto& [key, value] : { std::pair<const char*, std::string> { "name", name },
             { "command", command }, { "binding", binding } }) {
        if (!Gsettings({ "set", schema, key, value }))
            return false;
    }
    std::vector<std::string> paths = CustomShortcutList();
    paths.push_back(EntryPath(id));
    return Gsettings({ "set", kMediaKeysSchema, "custom-keybindings", ListText(paths) }).has_value();
}

// Works in the opposite order to adding: the path leaves the list first, then the entry's folder
// is reset. Every copy of the path is dropped.
bool GnomeDesktop::RemoveCustomShortcut(const std::string& id)
{
    std::vector<std::string> paths = CustomShortcutList();
    paths.erase(std::remove(paths.begin(), paths.end(), EntryPath(id)), paths.end());
    if (!Gsettings({ "set", kMediaKeysSchema, "custom-keybindings", ListText(paths) }))
        return false;
    return Output({ "dconf", "reset", "-f", EntryPath(id) }, m_root + "/dconf-reset.out").has_value();
}

// The probe's script appends one line a run, so newlines count runs; no log yet means zero.
size_t GnomeDesktop::ProbeRuns() const
{
    std::string text = ReadFile(m_root + "/probe.log").value_or("");
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// An old probe is taken out first, since adding only appends and gsd has to grab the key afresh
// for a run to prove anything about earlier changes.
bool GnomeDesktop::Settle(const std::string& programFolder)
{
    std::string probe = m_root + "/probe";
    WriteExecutable(probe, "#!/bin/sh\necho ran >> '" + m_root + "/probe.log'\n");
    if (!TakeOutProbe() || !AddCustomShortcut(kProbeId, "Test probe", "<Super>F11", Quoted(probe)))
        return false;
    return Pass(programFolder);
}

bool GnomeDesktop::Pass(const std::string& programFolder)
{
    // Counted before the first tap, so only a further run ends the wait: with 4 lines now, it
    // takes a fifth.
    size_t before = ProbeRuns();
    // A tap before gsd has grabbed the probe's key does nothing: tap again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Keys that cannot be sent end the call at once; only a tap that has no effect is
        // repeated.
        if (!Tap(gnomekeys::kF11, { gnomekeys::kLeftSuper }))
            return false;
        if (WaitUntil([&] { return ProbeRuns() > before; }, kRetap))
            return WaitUntil([&] { return !ProcessesRun(programFolder); }, std::chrono::seconds(10));
    }
    return false;
}

// A probe that is not listed counts as success, which lets Settle call this on its first use.
bool GnomeDesktop::TakeOutProbe()
{
    std::vector<std::string> paths = CustomShortcutList();
    if (std::find(paths.begin(), paths.end(), EntryPath(kProbeId)) == paths.end())
        return true;
    return RemoveCustomShortcut(kProbeId);
}

std::string CustomShortcutPath(const std::string& id)
{
    return EntryPath(id);
}

}
