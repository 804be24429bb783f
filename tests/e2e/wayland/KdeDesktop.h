#pragma once

// A real KDE Wayland desktop of the test's own, headless: a private session
// bus, kwin_wayland rendering to a virtual screen with XWayland beside it,
// and the desktop portal with its KDE backend, which is where the
// GlobalShortcuts portal lives. Keys are pressed through the compositor's
// fake-input protocol (the fake-keys program), so they reach it as a
// keyboard's would.
//
// While the object lives, WAYLAND_DISPLAY, DISPLAY (XWayland),
// DBUS_SESSION_BUS_ADDRESS and XDG_SESSION_TYPE=wayland point at it, so that
// programs a test starts run in this session. Everything lives under the
// test's temporary home (XDG_RUNTIME_DIR), so tests run side by side.
//
// kwin_wayland carries a file capability that a container may not grant; a
// copy of the binary has none and runs. The compositor lets fake input in
// only with its permission checks off, as the test desktop does.

#include "Process.h"
#include "SavedEnvironment.h"
#include "SessionBus.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class KdeDesktop {
public:
    /// Why the desktop cannot start on this machine (a program missing), or
    /// nullopt when everything it needs is installed.
    static std::optional<std::string> MissingPart();

    /// Starts the whole desktop under root (a fresh folder of the test's);
    /// Failure() says what did not start.
    explicit KdeDesktop(const std::string& root);
    ~KdeDesktop();
    KdeDesktop(const KdeDesktop&) = delete;
    KdeDesktop& operator=(const KdeDesktop&) = delete;

    /// What did not start, or nullopt once everything runs.
    const std::optional<std::string>& Failure() const { return m_failure; }

    /// Presses keys: steps as fake-keys takes them ("+59", "~20", "-59").
    /// The confirmation times of the presses (CLOCK_MONOTONIC, ns); empty
    /// when the keys could not be sent (the test then fails).
    std::vector<long long> Keys(const std::vector<std::string>& steps) const;

    /// Ends the portal (as when it crashes) and waits until its name is gone.
    bool StopPortal();
    /// Starts the portal again and waits until it answers.
    bool StartPortal();

    /// Whether a window with exactly this title is mapped on XWayland.
    bool HasWindow(const std::string& title) const;
    /// The X window id, position and size of the mapped window with this
    /// title, from xdotool.
    struct Geometry {
        std::string window;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    std::optional<Geometry> WindowGeometry(const std::string& title) const;

    const std::string& XDisplay() const { return m_xDisplay; }
    const std::string& BusAddress() const { return m_busAddress; }

private:
    bool WaitForName(const std::string& name, bool owned, std::chrono::milliseconds timeout) const;
    void Fail(const std::string& what);

    std::string m_root;
    std::string m_busAddress;
    std::string m_waylandDisplay;
    std::string m_xDisplay;
    // Before the processes, so that it puts the variables back after they have stopped.
    SavedEnvironment m_savedEnvironment { "WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
        "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP" };
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<Process> m_compositor;
    std::unique_ptr<Process> m_kdeBackend;
    std::unique_ptr<Process> m_portal;
    std::optional<std::string> m_failure;
};

/// The evdev codes of the keys the tests press.
namespace evdev {
    constexpr int kF1 = 59;
    constexpr int kF3 = 61;
    constexpr int kF12 = 88;
    constexpr int kLeftShift = 42;
    constexpr int kLeftCtrl = 29;
    constexpr int kLeftAlt = 56;
}

}
