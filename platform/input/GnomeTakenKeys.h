#pragma once

// The accelerators GNOME already gives to something else: the window
// manager's, mutter's and the shell's keybindings, the media keys (their
// static ones included) and the user's own custom shortcuts. A key of
// Trundo's on one of them would either not be grabbed or take the other
// binding's place, so it is left out and said. Read on the GNOME module's
// thread (GnomeSettingsThread.h), fresh for each bind.

#include "GnomeAccelerator.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gnome {

class GnomeTakenKeys {
public:
    /// Reads every keybinding schema that is installed, and the custom
    /// shortcuts at customPaths that are not Trundo's.
    static GnomeTakenKeys Read(const std::vector<std::string>& customPaths);

    /// What GNOME does on accelerator ("the window manager's \"Close
    /// window\" (org.gnome.desktop.wm.keybindings close)"), or nullopt
    /// when nothing uses it.
    std::optional<std::string> UseOf(const Accelerator& accelerator) const;

private:
    void Add(const std::string& binding, const std::string& use);
    void AddSchema(const char* schemaId);
    void AddCustomShortcut(const std::string& path);

    std::vector<std::pair<Accelerator, std::string>> m_taken;
};

}
