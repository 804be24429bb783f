#pragma once

// The key list ("keylistan"): one row per window entry with its key label
// ("Shift+F3"), beside the program list's row of the same number. It tells
// its window when one of its rows has become selected. It has no scroll bar
// of its own: the window scrolls it along with the program list, and it
// never scrolls alone, so each label stays beside its own program. Its
// hooks run in the window's thread with the window locked.

#include <ListView.h>
#include <Rect.h>

class KeyList : public BListView {
public:
    KeyList(BRect frame, const char* name);
    ~KeyList() override;

    /// Posts "desp" to the window when a row is selected, nothing otherwise.
    void SelectionChanged() override;
    /// Scrolls to where the shared scroll bar stands; any other place (the
    /// wheel over this list, its arrow keys) moves the bar there instead,
    /// and the bar brings both lists along.
    void ScrollTo(BPoint where) override;
    using BListView::ScrollTo;
};
