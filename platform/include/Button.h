#pragma once

// A push button. A click, or Enter for the window's default button, sends
// the button's message to its window.

#include "Control.h"

class BButton : public BControl {
public:
    /// Takes ownership of message.
    BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
        uint32 flags);
    ~BButton() override;

    /// Makes this button the window's default button (the one Enter presses),
    /// taking that role from any other; false takes it from this one. Before
    /// the button is attached, the role is given when it is attached.
    void MakeDefault(bool isDefault);
    bool IsDefault() const;

    void AttachedToWindow() override;

private:
    friend class BWindow;
    friend struct ViewAccess;
    bool m_wantsDefault = false;
};
