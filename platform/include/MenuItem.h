#pragma once

// One item of a menu: a label, an owned message and a mark.

#include "Message.h"
#include "SupportDefs.h"

#include <memory>
#include <string>

class BMenu;

class BMenuItem {
public:
    /// Copies label and takes ownership of message. shortcut and modifiers
    /// are kept (the kit does not bind them to keys).
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    /// An item that opens submenu (owned by the item); its label is the
    /// submenu's name.
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    virtual ~BMenuItem();

    BMenuItem(const BMenuItem&) = delete;
    BMenuItem& operator=(const BMenuItem&) = delete;

    const char* Label() const;
    virtual void SetLabel(const char* label);
    /// Marks or unmarks the item. In a radio-mode menu, marking unmarks the
    /// others; nothing is sent.
    virtual void SetMarked(bool marked);
    bool IsMarked() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    BMessage* Message() const;
    void SetMessage(BMessage* message);
    char Shortcut(uint32* modifiers = nullptr) const;
    /// The menu that holds the item, or nullptr.
    BMenu* Menu() const;
    /// The submenu this item opens, or nullptr.
    BMenu* Submenu() const;

    /// Sends a copy of the message to the window of the menu; B_BAD_VALUE
    /// without a message, B_BAD_PORT_ID without a window.
    virtual status_t Invoke();

private:
    friend class BMenu;
    std::string m_label;
    std::unique_ptr<BMessage> m_message;
    char m_shortcut;
    uint32 m_modifiers;
    bool m_marked = false;
    bool m_enabled = true;
    BMenu* m_menu = nullptr;
    BMenu* m_submenu = nullptr;
};
