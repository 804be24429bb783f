/*
 * Brings up a headless sway as another user, finds the sockets it makes, and drives it by running
 * client programs against them. The constructor only launches the process; Ready must succeed
 * before Wtype, Swaymsg or OpenFocusedWindow, since it fills in m_waylandDisplay and m_ipcSocket,
 * which those pass to their clients. AsUser wraps each command so that clients run under the same
 * user as sway.
 */
#include "SwayDesktop.h"

#include "Files.h"
#include "Wait.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

    bool Installed(const char* program)
    {
        // Only /usr/bin is looked at, not the rest of PATH.
        return access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0;
    }

}

bool SwayDesktop::Available()
{
    return Installed("sway") && Installed("wtype") && Installed("swaymsg");
}

SwayDesktop::SwayDesktop(
    const std::string& folder, unsigned uid, unsigned gid, const std::vector<std::string>& configLines)
    : m_folder(folder)
    , m_runtimeDir(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "")
    , m_uid(uid)
    , m_gid(gid)
{
    std::string config = "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n";
    for (const std::string& line : configLines)
        config += line + "\n";
    // The folder is given to the user as well as the config, because the shell in
    // OpenFocusedWindow creates tree.json there under that user.
    fs::create_directories(folder);
    WriteFile(folder + "/sway.config", config);
    (void)!chown(folder.c_str(), uid, gid);
    (void)!chown((folder + "/sway.config").c_str(), uid, gid);
    // sway makes the sockets its clients find through WAYLAND_DISPLAY and
    // SWAYSOCK: it must not find them set already.
    m_sway = std::make_unique<Process>(AsUser({ "env", "-u", "WAYLAND_DISPLAY", "-u", "SWAYSOCK", "-u",
                                           "DISPLAY", "sway", "-d", "-c", folder + "/sway.config" }),
        std::map<std::string, std::string> { { "WLR_BACKENDS", "headless" },
            { "WLR_LIBINPUT_NO_DEVICES", "1" }, { "WLR_RENDERER", "pixman" } },
        folder + "/sway.log");
}

SwayDesktop::~SwayDesktop()
{
    // The client window is released before sway is stopped, so it does not lose its display while
    // running.
    m_window.reset();
    if (m_sway)
        m_sway->Stop();
}

std::vector<std::string> SwayDesktop::AsUser(std::vector<std::string> argv) const
{
    // Everything after "--" is the command itself, so its own options are not taken for setpriv's.
    // setpriv passes the environment on, XDG_RUNTIME_DIR included.
    std::vector<std::string> command { "setpriv", "--reuid=" + std::to_string(m_uid),
        "--regid=" + std::to_string(m_gid), "--clear-groups", "--" };
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

bool SwayDesktop::Ready()
{
    bool up = WaitUntil(
        [this] {
            // Returning false does not cut the wait short, so a sway that died at once is reported
            // only after the full 15 seconds.
            if (m_runtimeDir.empty() || !m_sway->IsRunning())
                return false;
            // Any matching socket is taken, so the runtime directory should hold no other
            // compositor's. The is_socket() test leaves out lock files such as wayland-1.lock.
            // Since the members keep their values between polls, the two sockets may turn up in
            // different rounds.
            for (const fs::directory_entry& entry : fs::directory_iterator(m_runtimeDir)) {
                std::string name = entry.path().filename();
                // SWAYSOCK needs the full path, whereas WAYLAND_DISPLAY takes the bare name, which
                // clients look up under XDG_RUNTIME_DIR.
                if (name.rfind("sway-ipc.", 0) == 0 && entry.is_socket())
                    m_ipcSocket = entry.path();
                else if (name.rfind("wayland-", 0) == 0 && entry.is_socket())
                    m_waylandDisplay = name;
            }
            return !m_ipcSocket.empty() && !m_waylandDisplay.empty();
        },
        std::chrono::seconds(15));
    return up;
}

std::string SwayDesktop::Log() const
{
    return ReadFile(m_folder + "/sway.log").value_or("");
}

bool SwayDesktop::Wtype(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv { "env", "WAYLAND_DISPLAY=" + m_waylandDisplay, "wtype" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(AsUser(argv)) == 0;
}

int SwayDesktop::Swaymsg(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv { "env", "SWAYSOCK=" + m_ipcSocket, "swaymsg" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(AsUser(argv));
}

bool SwayDesktop::OpenFocusedWindow()
{
    m_window = std::make_unique<Process>(
        AsUser({ "env", "WAYLAND_DISPLAY=" + m_waylandDisplay, "GDK_BACKEND=wayland", "thunar", m_folder }),
        std::map<std::string, std::string> {}, m_folder + "/window.log");
    // The focused window is Thunar's, a native Wayland one (xdg_shell).
    return WaitUntil(
        [this] {
            std::string tree = m_folder + "/tree.json";
            // A shell is needed for the redirection, as Run reports just an exit status. Both
            // paths stand in single quotes and must not contain one.
            std::vector<std::string> argv { "sh", "-c",
                "SWAYSOCK='" + m_ipcSocket + "' swaymsg -r -t get_tree > '" + tree + "'" };
            if (Run(AsUser(argv)) != 0)
                return false;
            std::string text = ReadFile(tree).value_or("");
            // Both later searches start at the focus mark, so they rely on sway printing "focused"
            // ahead of a window's "app_id" and "shell", with exactly this spacing. A Thunar that
            // is listed but comes before the focused node does not match.
            size_t focused = text.find("\"focused\": true");
            return focused != std::string::npos
                && text.find("\"app_id\": \"thunar\"", focused) != std::string::npos
                && text.find("\"shell\": \"xdg_shell\"", focused) != std::string::npos;
        },
        std::chrono::seconds(20));
}

}
