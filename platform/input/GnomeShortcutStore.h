#pragma once

// Trundo's custom shortcuts in GNOME's settings: each one an entry of its
// own (GnomeKeyNames.h) whose path is listed in the media keys'
// custom-keybindings, after the user's own, which keep their values and
// their order. gsd-media-keys follows both and grabs the keys itself. An
// entry is written before its path is listed and unlisted before it is
// reset, so gsd never meets half an entry. Every change is flushed to dconf
// and read back, so a change dconf did not keep is reported, not assumed.
// Runs on the GNOME module's thread only (GnomeSettingsThread.h).

#include "GnomeModule.h"

#include <optional>
#include <string>
#include <vector>

namespace gnome {

struct StoreResult {
    bool done = false;
    std::string why; // when not done
    std::vector<std::string> refused; // one line per key left out
};

class GnomeShortcutStore {
public:
    /// Why GNOME's custom shortcuts cannot be kept here, or nullopt.
    static std::optional<std::string> Unusable();

    StoreResult Bind(const std::vector<WantedShortcut>& wanted);
    StoreResult RemoveAll();
    static KeyRepeat ReadKeyRepeat();

private:
    StoreResult Apply(const std::vector<WantedShortcut>& accepted, std::vector<std::string> refused);

    // Whether the user's list was set, even to no entry at all, when it
    // last held none of Trundo's; so that taking Trundo's out again leaves
    // it as it was, set or not.
    std::optional<bool> m_userSetList;
};

}
