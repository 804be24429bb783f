#pragma once

// GNOME's accelerator syntax ("<Shift><Control>F3", "<Primary>F3"), read
// only far enough to tell whether two bindings name the same key and
// modifiers: the modifiers' spellings and order differ between GNOME's
// schemas and its keyboard settings, and key names are matched without
// regard to case, as mutter matches them. Plain data, no GLib.

#include <optional>
#include <string>

namespace gnome {

struct Accelerator {
    unsigned modifiers = 0; // a set of the bits below
    std::string key; // the key's name in lower case: "f3"

    bool operator==(const Accelerator& other) const
    {
        return modifiers == other.modifiers && key == other.key;
    }
};

constexpr unsigned kShiftModifier = 1u << 0;
constexpr unsigned kControlModifier = 1u << 1;
constexpr unsigned kAltModifier = 1u << 2;
constexpr unsigned kSuperModifier = 1u << 3;
constexpr unsigned kHyperModifier = 1u << 4;
constexpr unsigned kMetaModifier = 1u << 5;
/// Mod2, Mod3, Mod5 and the like: never one of Trundo's keys.
constexpr unsigned kOtherModifier = 1u << 6;

/// The accelerator text names; nullopt for an empty or disabled binding and
/// for text that is no accelerator at all (GNOME keeps paths and words in
/// the same schemas).
std::optional<Accelerator> ParseAccelerator(const std::string& text);

}
