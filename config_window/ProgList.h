#pragma once

// The program list ("listan"): one row per window entry with its program
// text, beside the key list's row of the same number. It only tells its
// window when one of its rows has become selected; the window does the rest.
// Its hook runs in the window's thread with the window locked.

#include <ListView.h>
#include <Rect.h>

class ProgList : public BListView {
public:
    ProgList(BRect frame, const char* name);
    ~ProgList() override;

    /// Posts "desk" to the window when a row is selected, nothing otherwise.
    void SelectionChanged() override;
};
