#pragma once

// The names the hotkey tests give the marker of each of the 39 slots, as
// they appear in the launch log: "none-F3", "shift-F3", "ctrl-chord", ...

#include <string>

inline std::string SlotName(int slot)
{
    static const char* groups[] = { "none", "shift", "ctrl" };
    int key = slot % 13;
    return std::string(groups[slot / 13]) + "-" + (key == 12 ? "chord" : "F" + std::to_string(key + 1));
}
