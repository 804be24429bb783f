/*
 * Turns a key's text into the path, name and accelerator of its custom shortcut, from one table of
 * four modifier groups and the numbers 1 to 12. EntryForKey splits the text into a group and a
 * number and hands both to EntryOf, while EveryTrundoEntry runs EntryOf over the whole table. As
 * both go through EntryOf, a path that can be written is also one that a sweep will reach.
 */
#include "GnomeKeyNames.h"

#include <array>
#include <cctype>

namespace gnome {

namespace {

    constexpr const char* kEntryPrefix = "trundo-";
    constexpr int kFunctionKeys = 12;

    struct Group {
        const char* keyPrefix; // as Trundo names the group
        const char* pathPrefix;
        const char* modifiers; // in GNOME's accelerator syntax
    };
    // Shift before Ctrl, as Trundo names the combined group.
    constexpr std::array<Group, 4> kGroups { {
        { "", "", "" },
        { "Shift+", "shift-", "<Shift>" },
        { "Ctrl+", "ctrl-", "<Control>" },
        { "Shift+Ctrl+", "shift-ctrl-", "<Shift><Control>" },
    } };

    // 1 to 12 for "F1" to "F12", 0 for anything else ("F01" included).
    int FunctionKeyNumber(const std::string& name)
    {
        // The second character is tested for '0' here, so "F0" and "F01" stop before any digit is
        // read.
        if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] == '0')
            return 0;
        int number = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i])))
                return 0;
            // "F12" gives 1, then 1 * 10 + 2 = 12; "F13" gives 13, which the last line turns into
            // 0.
            number = number * 10 + (name[i] - '0');
        }
        return number <= kFunctionKeys ? number : 0;
    }

    KeyEntry EntryOf(const Group& group, int number)
    {
        std::string function = "F" + std::to_string(number);
        std::string id = std::string(kEntryPrefix) + group.pathPrefix + "f" + std::to_string(number);
        return { std::string(kEntryFolder) + id + "/", std::string("Trundo: ") + group.keyPrefix + function,
            group.modifiers + function };
    }

}

std::optional<KeyEntry> EntryForKey(const std::string& key)
{
    // The longest group prefix first, so that "Shift+Ctrl+" is not read as "Shift+".
    for (auto group = kGroups.rbegin(); group != kGroups.rend(); ++group) {
        std::string prefix = group->keyPrefix;
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        int number = FunctionKeyNumber(key.substr(prefix.size()));
        // A matching prefix settles the group: "Ctrl+Shift+F3" matches "Ctrl+", leaves "Shift+F3",
        // and so has no entry.
        if (number == 0)
            return std::nullopt;
        return EntryOf(*group, number);
    }
    return std::nullopt;
}

bool IsTrundoEntry(const std::string& path)
{
    std::string start = std::string(kEntryFolder) + kEntryPrefix;
    return path.compare(0, start.size(), start) == 0;
}

std::vector<std::string> EveryTrundoEntry()
{
    std::vector<std::string> paths;
    for (const Group& group : kGroups) {
        for (int number = 1; number <= kFunctionKeys; ++number)
            paths.push_back(EntryOf(group, number).path);
    }
    return paths;
}

}
