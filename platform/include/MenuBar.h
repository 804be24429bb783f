#pragma once

// A menu bar: its items stand side by side as fields. A field whose submenu
// has label from marked shows the marked item's label; a click on it opens
// the submenu. With resizeToFit, attaching the bar to a window fits its
// width to its fields' labels (and its height to the font), so Bounds()
// changes on attach; so does adding an item to an attached bar.

#include "Menu.h"

class BMenuBar : public BMenu {
public:
    BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void AttachedToWindow() override;

protected:
    void ItemsChanged() override;

private:
    void FitToItems();

    bool m_resizeToFit;
};
