#pragma once

// The shortcuts Trundo asks the desktop's GlobalShortcuts portal for: one per
// function key and modifier group, F1 to F12 alone, with Shift, with Ctrl and
// with Shift and Ctrl together (which the key scan gives to the Shift group).
// A shortcut is named by its index in this table and by its id, which the
// desktop stores and shows beside the description; ids and triggers must stay
// fixed, or the desktop would forget what the user set.

#include <SupportDefs.h>

#include <optional>
#include <string>
#include <string_view>

namespace portal {

enum class ShortcutGroup { Alone, Shift, Ctrl, ShiftCtrl };

constexpr int kFunctionKeyCount = 12;
constexpr int kShortcutCount = 4 * kFunctionKeyCount;

struct Shortcut {
    int index; // 0 to kShortcutCount - 1
    int functionKey; // 0 for F1 to 11 for F12
    ShortcutGroup group;
};

Shortcut ShortcutAt(int index);
/// The shortcut whose id is id; nullopt for any other text.
std::optional<Shortcut> ShortcutById(std::string_view id);

/// "f5", "shift-f5", "ctrl-f5", "shift-ctrl-f5".
std::string IdOf(const Shortcut& shortcut);
/// What the desktop's shortcut settings show, such as "F 5 with Shift starts
/// the program bound to Shift+F5"; sorted as plain text, they come in key
/// order, F1 to F12.
std::string DescriptionOf(const Shortcut& shortcut);
/// The trigger asked for, in the portal's notation: "SHIFT+F5", "CTRL+SHIFT+F5".
std::string PreferredTriggerOf(const Shortcut& shortcut);

bool HoldsShift(ShortcutGroup group);
bool HoldsCtrl(ShortcutGroup group);

}
