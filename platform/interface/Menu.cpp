/*
 * Keeps an ordered list of menu items and owns them: the destructor deletes those still present,
 * while RemoveItem hands one back to the caller. Menus nest through items, with m_menu leading
 * from an item to its menu and m_superitem from a submenu to its item; adding and removing keep
 * these links in step with the list. ItemsChanged carries a visible change up the chain to the
 * outermost menu.
 */
#include "Menu.h"

#include "Display.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ViewAccess.h"

#include <algorithm>
#include <cstring>

BMenu::BMenu(const char* title, menu_layout layout)
    : BView(BRect(0, 0, 10, 10), title, B_FOLLOW_NONE, B_WILL_DRAW)
    , m_layout(layout)
{
}

BMenu::~BMenu()
{
    ViewAccess::ReleasePeer(this);
    std::vector<BMenuItem*> items;
    {
        // The list is emptied under the lock and the items are deleted outside it, each cut loose
        // from this menu first.
        UiLock lock;
        items.swap(m_items);
    }
    for (BMenuItem* item : items) {
        item->m_menu = nullptr;
        delete item;
    }
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    UiLock lock;
    // An item that already sits in a menu is refused, so that it has one owner. An index equal to
    // the count appends.
    if (!item || item->m_menu || index < 0 || index > int32(m_items.size()))
        return false;
    m_items.insert(m_items.begin() + index, item);
    item->m_menu = this;
    ItemsChanged();
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    if (!submenu || submenu->m_superitem)
        return false;
    auto* item = new BMenuItem(submenu);
    if (!AddItem(item)) {
        // The item's constructor has linked the two. Both links are undone before the delete,
        // because the item's destructor would otherwise delete a submenu that still belongs to the
        // caller.
        submenu->m_superitem = nullptr;
        item->m_submenu = nullptr;
        delete item;
        return false;
    }
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    UiLock lock;
    if (index < 0 || index >= int32(m_items.size()))
        return nullptr;
    BMenuItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    item->m_menu = nullptr;
    ItemsChanged();
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    UiLock lock;
    if (index < 0 || index >= int32(m_items.size()))
        return nullptr;
    return m_items[size_t(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
    BMenuItem* item = ItemAt(index);
    return item ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
    UiLock lock;
    auto found = std::find(m_items.begin(), m_items.end(), item);
    return !item || found == m_items.end() ? -1 : int32(found - m_items.begin());
}

int32 BMenu::IndexOf(BMenu* submenu) const
{
    UiLock lock;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (submenu && m_items[i]->Submenu() == submenu)
            return int32(i);
    return -1;
}

int32 BMenu::CountItems() const
{
    UiLock lock;
    return int32(m_items.size());
}

BMenuItem* BMenu::FindMarked() const
{
    UiLock lock;
    for (BMenuItem* item : m_items)
        if (item->IsMarked())
            return item;
    return nullptr;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (!label)
        return nullptr;
    UiLock lock;
    for (BMenuItem* item : m_items)
        if (std::strcmp(item->Label(), label) == 0)
            return item;
    return nullptr;
}

void BMenu::SetRadioMode(bool radioMode)
{
    UiLock lock;
    // Marks already set stay as they are; the mode is consulted at the next SetMarked.
    m_radioMode = radioMode;
}

bool BMenu::IsRadioMode() const
{
    UiLock lock;
    return m_radioMode;
}

void BMenu::SetLabelFromMarked(bool labelFromMarked)
{
    UiLock lock;
    m_labelFromMarked = labelFromMarked;
    // A field above this menu may now show a different label.
    ItemsChanged();
}

bool BMenu::IsLabelFromMarked() const
{
    UiLock lock;
    return m_labelFromMarked;
}

menu_layout BMenu::Layout() const
{
    return m_layout;
}

BMenu* BMenu::Supermenu() const
{
    UiLock lock;
    return m_superitem ? m_superitem->Menu() : nullptr;
}

void BMenu::ItemsChanged()
{
    // A submenu whose item is in no menu yet has no supermenu, so the climb ends there and it
    // invalidates itself.
    if (BMenu* super = Supermenu())
        super->ItemsChanged();
    else
        Invalidate();
}

BPopUpMenu::BPopUpMenu(const char* title, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(title, layout)
{
    SetRadioMode(radioMode);
    SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu() = default;
