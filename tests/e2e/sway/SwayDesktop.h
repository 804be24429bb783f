#pragma once

// A real sway, headless, for end-to-end tests: started as an ordinary user
// (sway refuses root) on the session's XDG_RUNTIME_DIR, with a config of the
// test's own, no input device and no X server. Keys come from wtype, a
// client of sway's virtual-keyboard protocol, so sway handles them as it
// would a keyboard's: its bindings run before any window sees the key.

#include "Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class SwayDesktop {
public:
    /// Whether sway and wtype are installed.
    static bool Available();

    /// Writes configLines (after the headless output) to folder/sway.config
    /// and starts sway as uid:gid; Ready() says whether it came up.
    SwayDesktop(
        const std::string& folder, unsigned uid, unsigned gid, const std::vector<std::string>& configLines);
    ~SwayDesktop();

    /// Whether sway's Wayland and IPC sockets are there (waits up to 15 s).
    bool Ready();
    const std::string& WaylandDisplay() const { return m_waylandDisplay; }
    const std::string& IpcSocket() const { return m_ipcSocket; }
    /// Whether sway still runs.
    bool Running() { return m_sway->IsRunning(); }
    /// sway's log, for failure messages.
    std::string Log() const;

    /// Runs wtype with these arguments in the session; false when it failed.
    bool Wtype(const std::vector<std::string>& arguments) const;
    /// Runs swaymsg with these arguments; its exit status.
    int Swaymsg(const std::vector<std::string>& arguments) const;
    /// Opens a native Wayland window (Thunar on GTK's Wayland backend) and
    /// waits until sway gives it the focus; false when it never did.
    bool OpenFocusedWindow();

private:
    std::vector<std::string> AsUser(std::vector<std::string> argv) const;

    std::string m_folder;
    std::string m_runtimeDir;
    unsigned m_uid;
    unsigned m_gid;
    std::unique_ptr<Process> m_sway;
    std::unique_ptr<Process> m_window;
    std::string m_waylandDisplay;
    std::string m_ipcSocket;
};

}
