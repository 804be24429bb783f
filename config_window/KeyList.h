#pragma once

// The key list ("keylistan"): one row per window entry with its key label
// ("Shift+F3"), beside the program list's row of the same number. It only
// tells its window when one of its rows has become selected. It has no
// scroll bar of its own: the window scrolls it along with the program list.
// Its hook runs in the window's thread with the window locked.

#include <ListView.h>
#include <Rect.h>

class KeyList : public BListView {
public:
    KeyList(BRect frame, const char* name);
    ~KeyList() override;

    /// Posts "desp" to the window when a row is selected, nothing otherwise.
    void SelectionChanged() override;
};
