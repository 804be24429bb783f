#pragma once

// How Trundo's keys are written in GNOME's custom shortcuts: each bound key
// has an entry of its own among the media keys' custom keybindings, at a
// fixed path named after the key, so that Trundo finds its own entries again
// (those of a copy that died included) and never mistakes the user's for
// them. Plain data, no GLib: the GNOME module and its tests both use it.

#include <optional>
#include <string>
#include <vector>

namespace gnome {

/// Where GNOME keeps custom shortcuts, each in a folder of its own.
constexpr const char* kEntryFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

struct KeyEntry {
    std::string path; // ".../custom-keybindings/trundo-shift-f3/"
    std::string name; // "Trundo: Shift+F3", as GNOME's keyboard settings list it
    std::string accelerator; // "<Shift>F3"
};

/// The entry of a key as Trundo names keys ("F3", "Shift+F3", "Ctrl+F3",
/// "Shift+Ctrl+F3", F1 to F12); nullopt for any other text.
std::optional<KeyEntry> EntryForKey(const std::string& key);

/// Whether path is one of Trundo's entries, from this copy or another.
bool IsTrundoEntry(const std::string& path);

/// Every path an entry of Trundo's can have, one per key and group.
std::vector<std::string> EveryTrundoEntry();

}
