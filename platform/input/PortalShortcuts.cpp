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

Shortcut ShortcutAt(int index)
{
    return { index, index % kFunctionKeyCount, ShortcutGroup(index / kFunctionKeyCount) };
}

std::optional<Shortcut> ShortcutById(std::string_view id)
{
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
    std::string key = KeyName(shortcut.functionKey);
    switch (shortcut.group) {
    case ShortcutGroup::Shift:
        return "Start the program bound to Shift+" + key;
    case ShortcutGroup::Ctrl:
        return "Start the program bound to Ctrl+" + key;
    case ShortcutGroup::ShiftCtrl:
        // The key scan tests Shift before Ctrl.
        return "Start the program bound to Shift+" + key + ", pressed with Ctrl too";
    case ShortcutGroup::Alone:
        break;
    }
    return "Start the program bound to " + key;
}

std::string PreferredTriggerOf(const Shortcut& shortcut)
{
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
