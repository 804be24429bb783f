#pragma once

// A menu: an ordered list of items (BMenuItem) and submenus. A menu owns its
// items. In radio mode exactly the chosen item is marked; with label from
// marked, the field that shows the menu in its super menu or bar is labelled
// with the marked item's label.
//
// Choosing an item with the mouse marks it (in radio mode) and sends its
// message to the window, in the window's thread.

#include "InterfaceDefs.h"
#include "View.h"

#include <string>
#include <vector>

class BMenuItem;

class BMenu : public BView {
public:
    explicit BMenu(const char* title, menu_layout layout = B_ITEMS_IN_COLUMN);
    /// Deletes the items (and with them the submenus).
    ~BMenu() override;

    /// Appends item; the menu owns it. False for nullptr or an item of
    /// another menu.
    bool AddItem(BMenuItem* item);
    /// Inserts item before index (0..CountItems()).
    bool AddItem(BMenuItem* item, int32 index);
    /// Appends an item that opens submenu; the menu owns it.
    bool AddItem(BMenu* submenu);
    /// Removes and returns the item at index (the caller owns it), or nullptr.
    BMenuItem* RemoveItem(int32 index);
    /// The index-th item (a submenu's item for a submenu), or nullptr.
    BMenuItem* ItemAt(int32 index) const;
    /// The menu that the index-th item opens, or nullptr.
    BMenu* SubmenuAt(int32 index) const;
    /// The index of item, or -1.
    int32 IndexOf(BMenuItem* item) const;
    int32 IndexOf(BMenu* submenu) const;
    int32 CountItems() const;
    /// The first marked item, or nullptr.
    BMenuItem* FindMarked() const;
    /// The first item labelled label, or nullptr.
    BMenuItem* FindItem(const char* label) const;

    void SetRadioMode(bool radioMode);
    bool IsRadioMode() const;
    void SetLabelFromMarked(bool labelFromMarked);
    bool IsLabelFromMarked() const;
    menu_layout Layout() const;

    /// The menu that holds this one, or nullptr.
    BMenu* Supermenu() const;

protected:
    /// Called with the display locked when an item, a mark or a label of
    /// this menu or of a submenu changed; the default passes it up and
    /// redraws.
    virtual void ItemsChanged();

private:
    friend class BMenuItem;
    friend struct ViewAccess;

    std::vector<BMenuItem*> m_items;
    menu_layout m_layout;
    bool m_radioMode = false;
    bool m_labelFromMarked = false;
    BMenuItem* m_superitem = nullptr;
};
