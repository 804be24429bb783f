/*
 * Holds one menu entry with its label, state and message, and owns both the message and the
 * submenu. Changes to the label, mark or enabled state are made under the UI lock and reported to
 * the menu the item sits in, while Invoke sends a copy of the message to a window found by
 * climbing the menus.
 */
#include "MenuItem.h"

#include "Display.h"
#include "Menu.h"
#include "Window.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : m_label(label ? label : "")
    , m_message(message)
    , m_shortcut(shortcut)
    , m_modifiers(modifiers)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : m_label(submenu && submenu->Name() ? submenu->Name() : "")
    , m_message(message)
    , m_shortcut(0)
    , m_modifiers(0)
    , m_submenu(submenu)
{
    if (submenu)
        submenu->m_superitem = this;
}

BMenuItem::~BMenuItem()
{
    if (m_submenu) {
        // Cleared first, so that the submenu does not reach back to a half-destroyed item while it
        // is being deleted.
        m_submenu->m_superitem = nullptr;
        delete m_submenu;
    }
}

const char* BMenuItem::Label() const
{
    UiLock lock;
    return m_label.c_str();
}

void BMenuItem::SetLabel(const char* label)
{
    UiLock lock;
    m_label = label ? label : "";
    if (m_menu)
        m_menu->ItemsChanged();
}

void BMenuItem::SetMarked(bool marked)
{
    UiLock lock;
    // The flags are cleared directly, not through SetMarked, so the menu hears of one change at
    // the end. Unmarking leaves the others alone, so a radio menu can have no mark.
    if (marked && m_menu && m_menu->IsRadioMode()) {
        for (int32 i = 0; BMenuItem* other = m_menu->ItemAt(i); ++i)
            other->m_marked = false;
    }
    m_marked = marked;
    if (m_menu)
        m_menu->ItemsChanged();
}

bool BMenuItem::IsMarked() const
{
    UiLock lock;
    return m_marked;
}

void BMenuItem::SetEnabled(bool enabled)
{
    UiLock lock;
    m_enabled = enabled;
    if (m_menu)
        m_menu->ItemsChanged();
}

bool BMenuItem::IsEnabled() const
{
    UiLock lock;
    return m_enabled;
}

BMessage* BMenuItem::Message() const
{
    return m_message.get();
}

void BMenuItem::SetMessage(BMessage* message)
{
    UiLock lock;
    m_message.reset(message);
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers)
        *modifiers = m_modifiers;
    return m_shortcut;
}

BMenu* BMenuItem::Menu() const
{
    return m_menu;
}

BMenu* BMenuItem::Submenu() const
{
    return m_submenu;
}

status_t BMenuItem::Invoke()
{
    BMessage copy;
    BWindow* window = nullptr;
    {
        UiLock lock;
        if (!m_message)
            return B_BAD_VALUE;
        // The copy lets the lock go before the message is posted.
        copy = *m_message;
        // The window of the outermost menu, the one attached as a view.
        for (BMenu* menu = m_menu; menu && !window; menu = menu->Supermenu())
            window = menu->Window();
    }
    if (!window)
        return B_BAD_PORT_ID;
    return window->PostMessage(&copy);
}
