/*
 * Turns a table index into a function key and modifier group by arithmetic, and derives the id,
 * description and trigger text from that pair. No table is stored, so the order of ShortcutGroup's
 * values fixes which index means which shortcut. Looking up an id runs the same derivation over
 * the whole index range until the text matches.
 */
#include "PortalShortcuts.h"

namespace portal {

namespace {

    std::string KeyName(int functionKey)
    {
        return "F" + std::to_string(functionKey + 1);
    }

    std::string_view IdPrefix(ShortcutGroup group)
    {
        switch (group) {
        case ShortcutGroup::Shift:
            return "shift-";
        case ShortcutGroup::Ctrl:
            return "ctrl-";
        case ShortcutGroup::ShiftCtrl:
            return "shift-ctrl-";
        case ShortcutGroup::Alone:
            break;
        }
        return "";
    }

}

// Each group takes twelve consecutive indexes: 16 gives key 4 (F5) and group 1 (Shift). The index
// is not checked, so callers must keep it from 0 to 47.
Shortcut ShortcutAt(int index)
{
    return { index, index % kFunctionKeyCount, ShortcutGroup(index / kFunctionKeyCount) };
}

std::optional<Shortcut> ShortcutById(std::string_view id)
{
    // Comparing with IdOf's own output keeps both directions in step; the match is exact, so "F5"
    // or "f05" finds nothing.
    for (int index = 0; index < kShortcutCount; ++index) {
        Shortcut shortcut = ShortcutAt(index);
        if (IdOf(shortcut) == id)
            return shortcut;
    }
    return std::nullopt;
}

std::string IdOf(const Shortcut& shortcut)
{
    std::string id(IdPrefix(shortcut.group));
    return id + "f" + std::to_string(shortcut.functionKey + 1);
}

std::string DescriptionOf(const Shortcut& shortcut)
{
    // Shortcut settings sort by description as plain text: a space before a
    // one-digit number keeps F2 to F9 ahead of F10.
    int number = shortcut.functionKey + 1;
    std::string key = (number < 10 ? "F " : "F") + std::to_string(number);
    std::string name = KeyName(shortcut.functionKey);
    switch (shortcut.group) {
    case ShortcutGroup::Shift:
        return key + " with Shift starts the program bound to Shift+" + name;
    case ShortcutGroup::Ctrl:
        return key + " with Ctrl starts the program bound to Ctrl+" + name;
    case ShortcutGroup::ShiftCtrl:
        // The key scan tests Shift before Ctrl.
        return key + " with Shift and Ctrl starts the program bound to Shift+" + name;
    case ShortcutGroup::Alone:
        break;
    }
    return key + " starts the program bound to " + name;
}

std::string PreferredTriggerOf(const Shortcut& shortcut)
{
    // Ctrl goes first here, while the id puts shift first: index 40 is "CTRL+SHIFT+F5" but
    // "shift-ctrl-f5".
    std::string trigger;
    if (HoldsCtrl(shortcut.group))
        trigger += "CTRL+";
    if (HoldsShift(shortcut.group))
        trigger += "SHIFT+";
    return trigger + KeyName(shortcut.functionKey);
}

bool HoldsShift(ShortcutGroup group)
{
    return group == ShortcutGroup::Shift || group == ShortcutGroup::ShiftCtrl;
}

bool HoldsCtrl(ShortcutGroup group)
{
    return group == ShortcutGroup::Ctrl || group == ShortcutGroup::ShiftCtrl;
}

}
