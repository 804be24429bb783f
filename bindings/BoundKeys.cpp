/*
 * Walks the editable slots in group, then key order, collecting names for those that hold a text.
 */
#include "BoundKeys.h"

#include "KeyLabel.h"

#include <memory>

std::vector<std::string> BoundKeyNames(const BindingTable& table)
{
    std::vector<std::string> names;
    for (int32 group = kGroupNone; group < kGroupCount; ++group) {
        for (int32 key = 0; key < kEditableKeys; ++key) {
            if (*table.Text(SlotNumber(group, key)) == '\0')
                continue;
            // The buffer comes from new[], so the array form of unique_ptr must release it.
            std::unique_ptr<char[]> label(KeyLabel(group, key));
            names.emplace_back(label.get());
            if (group == kGroupShift)
                names.push_back(std::string("Shift+Ctrl+") + kKeyNames[key]);
        }
    }
    return names;
}
