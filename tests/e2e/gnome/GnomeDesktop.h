#pragma once

// A real GNOME Shell 43 desktop of the test's own, headless: gnome-shell on
// a virtual monitor and gsd-media-keys, which runs GNOME's custom shortcuts,
// each in a namespace of its own (mount and network), on two private buses:
// a session bus that starts dconf when asked, and an empty system bus,
// without which gnome-shell ends at start. Keys are pressed through mutter's
// RemoteDesktop interface (GnomeKeys.py), so they reach the compositor as a
// keyboard's would, with GNOME's own key repeat.
//
// While the object lives, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
// XDG_SESSION_TYPE=wayland and XDG_CURRENT_DESKTOP=GNOME point at it, so
// that programs a test starts run in this session, and the settings the
// test reads and writes are this desktop's (dconf under the test's home).

#include "Process.h"
#include "SavedEnvironment.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

/// The evdev codes of the keys the tests press.
namespace gnomekeys {
    constexpr int kF3 = 61;
    constexpr int kF5 = 63;
    constexpr int kF11 = 87;
    constexpr int kLeftShift = 42;
    constexpr int kLeftCtrl = 29;
    constexpr int kLeftSuper = 125;
}

class GnomeDesktop {
public:
    /// Why the desktop cannot start on this machine (a program missing, or
    /// no right to make namespaces), or nullopt when it can.
    static std::optional<std::string> MissingPart();

    /// Starts the whole desktop under root (a fresh folder of the test's);
    /// Failure() says what did not start.
    explicit GnomeDesktop(const std::string& root);
    ~GnomeDesktop();
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

    const std::optional<std::string>& Failure() const { return m_failure; }

    /// Presses keys: steps as GnomeKeys.py takes them ("+61", "~500",
    /// "-61"). The confirmation times of the steps (CLOCK_MONOTONIC, ns);
    /// empty when the keys could not be sent.
    std::vector<long long> Keys(const std::vector<std::string>& steps) const;
    /// Presses and releases code, with the modifier codes held around it.
    bool Tap(int code, const std::vector<int>& modifiers = {}) const;

    /// Runs gsettings with arguments; what it printed, or nullopt on failure.
    std::optional<std::string> Gsettings(const std::vector<std::string>& arguments) const;
    /// "dconf dump /": every setting the user has, as text.
    std::string Dump() const;
    /// Adds a custom shortcut of the user's own at the end of the list, as
    /// GNOME's keyboard settings do; id names its folder.
    bool AddCustomShortcut(const std::string& id, const std::string& name, const std::string& binding,
        const std::string& command);
    /// Takes the custom shortcut id out of the list and resets its keys.
    bool RemoveCustomShortcut(const std::string& id);
    /// The paths in the custom shortcuts' list, in order.
    std::vector<std::string> CustomShortcutList() const;

    /// Waits until gsd-media-keys has taken in every change of the custom
    /// shortcuts made before the call: the desktop's probe, a custom
    /// shortcut of its own on Super+F11, is listed anew (after those changes),
    /// and tapped until its program has run; then no program run from
    /// programFolder still runs. The probe stays listed until TakeOutProbe.
    bool Settle(const std::string& programFolder);
    /// A barrier, once Settle has listed the probe: taps the probe until its
    /// program has run once more, then waits until no program run from
    /// programFolder still runs. Keys reach gsd in the order they were
    /// pressed, so whatever an earlier key was to start has started by then.
    bool Pass(const std::string& programFolder);
    /// Takes the probe out of the list, so that the user's settings are
    /// what the test made them.
    bool TakeOutProbe();

    const std::string& WaylandDisplay() const { return m_waylandDisplay; }
    const std::string& BusAddress() const { return m_busAddress; }

private:
    bool NameHasOwner(const std::string& name) const;
    bool WaitForName(const std::string& name, std::chrono::milliseconds timeout) const;
    size_t ProbeRuns() const;
    void Fail(const std::string& what);

    std::string m_root;
    std::string m_busAddress;
    std::string m_systemBusAddress;
    std::string m_waylandDisplay;
    // Before the processes, so that it puts the variables back after they have stopped.
    SavedEnvironment m_savedEnvironment { "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
        "DBUS_SYSTEM_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP" };
    std::unique_ptr<Process> m_sessionBus;
    std::unique_ptr<Process> m_systemBus;
    std::unique_ptr<Process> m_shell;
    std::unique_ptr<Process> m_mediaKeys;
    std::optional<std::string> m_failure;
};

/// The dconf path of the custom shortcut id, as the list of custom
/// shortcuts holds it (".../custom-keybindings/<id>/").
std::string CustomShortcutPath(const std::string& id);

}
