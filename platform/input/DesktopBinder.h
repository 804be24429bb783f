#pragma once

// A desktop's own shortcut system, made to run a command on a key: where no
// program may read the keyboard (Wayland without the shortcuts portal), the
// desktop runs "trundo --press KEY" for each bound key, and Trundo counts
// that as a press. One implementation a desktop (GNOME's custom shortcuts,
// sway's bindings); the desktop keyboard chooses which.

#include "RepeatPace.h"

#include <optional>
#include <string>
#include <vector>

struct DesktopShortcut {
    std::string key; // as Trundo names keys: "F3", "Shift+F3", "Ctrl+F3"
    std::string command; // the command line the desktop runs on it
};

class DesktopBinder {
public:
    virtual ~DesktopBinder() = default;

    /// Makes the desktop run each shortcut's command on its key, and removes
    /// every other binding of Trundo's; the user's own are left as they are.
    /// Returns one line for each key that was not bound and why (the desktop
    /// uses it for something else, say), without the program's name.
    virtual std::vector<std::string> Bind(const std::vector<DesktopShortcut>& shortcuts) = 0;
    /// Removes every binding of Trundo's, as when Trundo quits.
    virtual void RemoveAll() = 0;
    /// The desktop's key repeat when it runs the command at every repeat of
    /// a held key; nullopt when it runs it once per press.
    virtual std::optional<RepeatPace> Pace() const { return std::nullopt; }
};
