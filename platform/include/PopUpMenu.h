#pragma once

// A menu that pops up from a field of a menu bar: by default in radio mode,
// with the field labelled by the marked item.

#include "Menu.h"

class BPopUpMenu : public BMenu {
public:
    BPopUpMenu(const char* title, bool radioMode = true, bool labelFromMarked = true,
        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;
};
