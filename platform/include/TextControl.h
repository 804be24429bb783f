#pragma once

// A one-line text field with an optional label before it. With a message,
// the control sends it when the user has changed the text and leaves the
// field; with none it sends nothing. Enter is left to the default button.

#include "Control.h"

#include <string>

class BTextControl : public BControl {
public:
    /// label nullptr: no label part, the field fills the frame. text nullptr:
    /// empty. message nullptr: sends nothing. Takes ownership of message.
    BTextControl(BRect frame, const char* name, const char* label, const char* text, BMessage* message,
        uint32 resizingMode, uint32 flags);
    ~BTextControl() override;

    /// The text as it stands now, with what the user typed; never nullptr.
    /// The pointer stays valid until the next Text or SetText call.
    const char* Text() const;
    /// Replaces the field's content (nullptr empties it).
    void SetText(const char* text);
    /// Where the field starts, in the control's coordinates.
    float Divider() const;
    void SetLabel(const char* label) override;

private:
    friend struct ViewAccess;
    mutable std::string m_text;
    float m_divider = 0;
};
