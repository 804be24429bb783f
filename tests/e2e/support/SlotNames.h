#pragma once

// The names the hotkey tests give the marker of each of the 39 slots, as
// they appear in the launch log: "none-F3", "shift-F3", "ctrl-chord", ...

#include "TrundoSession.h"

#include <string>
#include <vector>

inline std::string SlotName(int slot)
{
    static const char* groups[] = { "none", "shift", "ctrl" };
    int key = slot % 13;
    return std::string(groups[slot / 13]) + "-" + (key == 12 ? "chord" : "F" + std::to_string(key + 1));
}

/// The settings texts that bind every slot to a marker named by SlotName.
inline std::vector<std::string> SlotMarkers(testsupport::TrundoSession& session)
{
    std::vector<std::string> texts;
    for (int slot = 0; slot < 39; ++slot)
        texts.push_back(session.Marker(SlotName(slot)));
    return texts;
}
