/*
 * Runs a private KDE Wayland session for tests, with its own session bus, a virtual KWin with
 * XWayland, the KDE portal backend and the desktop portal. The constructor starts them in that
 * order, waiting for each before the next, and stops at the first failure with a message kept in
 * m_failure. Only a complete session is exported to the test's environment. Call MissingPart
 * first, since the constructor takes the installed programs for granted. Key presses and window
 * queries run helper programs whose output lands in files under the root folder.
 */
#include "KdeDesktop.h"

#include "Files.h"
#include "Wait.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

    constexpr const char* kCompositor = "/usr/bin/kwin_wayland";
    constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
    constexpr const char* kKdeBackendPlaces[] = {
        "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
        "/usr/lib/aarch64-linux-gnu/libexec/xdg-desktop-portal-kde",
        "/usr/libexec/xdg-desktop-portal-kde",
    };
    constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
    constexpr const char* kKdeBackendName = "org.freedesktop.impl.portal.desktop.kde";
    // A fixed name, so two of these sessions cannot run at once in the same XDG_RUNTIME_DIR.
    constexpr const char* kWaylandSocket = "wayland-trundo";
    constexpr auto kStartTimeout = std::chrono::seconds(30);

    std::optional<std::string> KdeBackend()
    {
        // The first executable found wins.
        for (const char* place : kKdeBackendPlaces) {
            if (access(place, X_OK) == 0)
                return place;
        }
        return std::nullopt;
    }

    bool OnPath(const std::string& program)
    {
        const char* path = std::getenv("PATH");
        // Without PATH the usual system folders are searched. Empty entries, which a shell reads
        // as the current folder, are skipped below.
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
                return true;
        }
        return false;
    }

}

// Names the first part that is lacking, or gives nullopt when all are there, so a test can skip
// with a reason.
std::optional<std::string> KdeDesktop::MissingPart()
{
    if (access(kCompositor, X_OK) != 0)
        return std::string("kwin_wayland is not installed (tools/install-deps installs kwin-wayland)");
    if (access(kPortal, X_OK) != 0)
        return std::string("xdg-desktop-portal is not installed (tools/install-deps installs it)");
    if (!KdeBackend())
        return std::string("xdg-desktop-portal-kde is not installed (tools/install-deps installs it)");
    for (const char* program : { "dbus-daemon", "dbus-send", "xdotool", "Xwayland" }) {
        if (!OnPath(program))
            return std::string(program) + " is not installed (tools/install-deps installs it)";
    }
    if (std::string(FAKE_KEYS_PROGRAM).empty())
        return std::string("the fake-keys client was not built: libwayland-dev or plasma-wayland-protocols "
                           "was missing when the build was configured (tools/install-deps installs them)");
    return std::nullopt;
}

KdeDesktop::KdeDesktop(const std::string& root)
    : m_root(root)
{
    std::filesystem::create_directories(m_root);
    // The compositor must not take an outer display for its own.
    unsetenv("DISPLAY");
    // After a failed start both variables stay unset, because they are set again only at the end
    // of the constructor.
    unsetenv("WAYLAND_DISPLAY");

    m_bus = std::make_unique<SessionBus>(m_root + "/bus");
    m_busAddress = m_bus->Address();
    if (m_busAddress.empty()) {
        Fail("the session bus did not start (" + m_root + "/bus/bus.log)");
        return;
    }

    // The copy has no file capability; its name must stay kwin_wayland.
    std::filesystem::create_directories(m_root + "/kwin");
    std::string compositor = m_root + "/kwin/kwin_wayland";
    // Throws if the copy already exists, so each session needs a fresh root.
    std::filesystem::copy_file(kCompositor, compositor);
    std::filesystem::permissions(compositor, std::filesystem::perms::owner_all);
    // The compositor starts this with DISPLAY set once XWayland is ready. A
    // locked screen takes no shortcuts, and KWin locks after some idle
    // minutes unless told not to.
    std::string displayFile = m_root + "/xdisplay";
    // Writes to a side file and renames it, so that the display file, once it exists, is complete.
    // A reader polling for it never gets half a display name.
    WriteExecutable(m_root + "/tell-display",
        "#!/bin/sh\nprintf '%s' \"$DISPLAY\" > '" + displayFile + ".new' && mv '" + displayFile + ".new' '"
            + displayFile + "'\n");
    m_compositor = std::make_unique<Process>(
        std::vector<std::string> { compositor, "--virtual", "--xwayland", "--socket", kWaylandSocket,
            "--width", "1024", "--height", "768", "--no-lockscreen", m_root + "/tell-display" },
        std::map<std::string, std::string> { { "KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1" },
            { "XDG_CURRENT_DESKTOP", "KDE" }, { "DBUS_SESSION_BUS_ADDRESS", m_busAddress } },
        m_root + "/kwin.log");
    // Ends early when the compositor dies instead of sitting out the 30 seconds. The wait then
    // succeeds too, so the file is checked once more to tell a start from a crash.
    if (!WaitUntil([&] { return Exists(displayFile) || !m_compositor->IsRunning(); }, kStartTimeout)
        || !Exists(displayFile)) {
        Fail("kwin_wayland did not start with XWayland (" + m_root + "/kwin.log)");
        return;
    }
    // The script prints no newline, so the content serves as DISPLAY unchanged.
    m_xDisplay = ReadFile(displayFile).value_or("");
    m_waylandDisplay = kWaylandSocket;

    // Dereferenced unchecked: MissingPart must have found a backend. It starts before the portal,
    // so that its name is already on the bus when the portal looks for it.
    m_kdeBackend = std::make_unique<Process>(std::vector<std::string> { *KdeBackend() },
        std::map<std::string, std::string> { { "QT_QPA_PLATFORM", "wayland" },
            { "WAYLAND_DISPLAY", m_waylandDisplay }, { "XDG_CURRENT_DESKTOP", "KDE" },
            { "DBUS_SESSION_BUS_ADDRESS", m_busAddress } },
        m_root + "/portal-kde.log");
    if (!WaitForName(kKdeBackendName, true, kStartTimeout)) {
        Fail("xdg-desktop-portal-kde did not start (" + m_root + "/portal-kde.log)");
        return;
    }
    if (!StartPortal()) {
        Fail("xdg-desktop-portal did not start (" + m_root + "/portal.log)");
        return;
    }

    // Done last, so programs started by the test from now on join this session. The processes
    // above were given their variables explicitly instead.
    setenv("WAYLAND_DISPLAY", m_waylandDisplay.c_str(), 1);
    setenv("DISPLAY", m_xDisplay.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
}

KdeDesktop::~KdeDesktop()
{
    // Clients stop before what they are connected to: portal, backend, compositor, and the bus
    // last. After a failed start some pointers are still null.
    for (auto* process : { &m_portal, &m_kdeBackend, &m_compositor }) {
        if (*process)
            (*process)->Stop();
    }
    m_bus.reset();
}

void KdeDesktop::Fail(const std::string& what)
{
    // Only records the message. The constructor has to return by itself.
    m_failure = what;
}

std::vector<long long> KdeDesktop::Keys(const std::vector<std::string>& steps) const
{
    std::vector<std::string> argv { FAKE_KEYS_PROGRAM };
    argv.insert(argv.end(), steps.begin(), steps.end());
    // Gives one time per press and none for releases or waits: "+30", "~50", "-30" yields a single
    // number. The result is empty when the program gave no output to read.
    auto output = Output(argv, m_root + "/fake-keys.out", { { "WAYLAND_DISPLAY", m_waylandDisplay } });
    std::vector<long long> times;
    if (!output)
        return times;
    std::stringstream lines(*output);
    long long time;
    while (lines >> time)
        times.push_back(time);
    return times;
}

bool KdeDesktop::StopPortal()
{
    if (m_portal)
        m_portal->Stop();
    m_portal.reset();
    // The process being gone is not enough: true means the bus has dropped the name too, so a
    // client asking now finds no portal.
    return WaitForName(kPortalName, false, std::chrono::seconds(10));
}

bool KdeDesktop::StartPortal()
{
    // Serves the constructor and a restart after StopPortal alike. It returns only when the name
    // is owned, since calls made earlier could miss the portal.
    m_portal = std::make_unique<Process>(std::vector<std::string> { kPortal, "--replace" },
        std::map<std::string, std::string> { { "WAYLAND_DISPLAY", m_waylandDisplay },
            { "XDG_CURRENT_DESKTOP", "KDE" }, { "DBUS_SESSION_BUS_ADDRESS", m_busAddress } },
        m_root + "/portal.log");
    return WaitForName(kPortalName, true, kStartTimeout);
}

bool KdeDesktop::WaitForName(const std::string& name, bool owned, std::chrono::milliseconds timeout) const
{
    return m_bus->WaitForName(name, owned, timeout);
}

bool KdeDesktop::HasWindow(const std::string& title) const
{
    return WindowGeometry(title).has_value();
}

std::optional<KdeDesktop::Geometry> KdeDesktop::WindowGeometry(const std::string& title) const
{
    std::map<std::string, std::string> environment { { "DISPLAY", m_xDisplay } };
    // xdotool sees X11 windows only, here those on XWayland. The title goes into a regular
    // expression, anchored to match the whole name, so characters such as "(" or "." in it act as
    // pattern signs.
    auto found = Output({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" },
        m_root + "/xdotool.out", environment);
    if (!found || found->empty())
        return std::nullopt;
    Geometry geometry;
    // Ids come one per line. With several matches the first is taken.
    geometry.window = found->substr(0, found->find('\n'));
    auto shell = Output(
        { "xdotool", "getwindowgeometry", "--shell", geometry.window }, m_root + "/xdotool.out", environment);
    if (!shell)
        return std::nullopt;
    std::stringstream lines(*shell);
    std::string line;
    // The output has one KEY=value per line: "WIDTH=640" splits at index 5 into the key and 640.
    // Other keys are ignored, and a key that is not printed leaves its field as Geometry
    // initialises it.
    while (std::getline(lines, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X")
            geometry.x = value;
        else if (key == "Y")
            geometry.y = value;
        else if (key == "WIDTH")
            geometry.width = value;
        else if (key == "HEIGHT")
            geometry.height = value;
    }
    return geometry;
}

}
