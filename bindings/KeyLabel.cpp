/*
 * Joins a group's prefix and a key's name in a new buffer that the caller releases with delete[].
 */
#include "BindingTable.h"

#include <cstring>

namespace {

constexpr int32 kLabelSize = 10; // "Shift+F12" and its NUL

constexpr const char* kKeyNames[12] = {
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
};

const char* PrefixOf(int32 group)
{
    switch (group) {
    case 1:
        return "Shift+";
    case 2:
        return "Ctrl+";
    default:
        return "";
    }
}

}

char* KeyLabel(int32 group, int32 key)
{
    char* label = new char[kLabelSize];
    // The chord key, 12, falls outside the names, so group 1 with it gives just "Shift+".
    const char* name = (key >= 0 && key < 12) ? kKeyNames[key] : "";
    // Prefix and name together are at most 9 characters.
    strcpy(label, PrefixOf(group));
    strcat(label, name);
    return label;
}
