#pragma once

// The base of views that send a message when the user works them. A control
// owns its message; with no target set it sends copies to its window.

#include "Message.h"
#include "View.h"

#include <memory>
#include <string>

class BControl : public BView {
public:
    /// Takes ownership of message (nullptr: the control sends nothing).
    BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
        uint32 flags);
    ~BControl() override;

    /// Copies label; nullptr removes it.
    virtual void SetLabel(const char* label);
    /// The label, or nullptr when there is none.
    const char* Label() const;
    /// The message sent when the control is worked, or nullptr.
    BMessage* Message() const;
    /// Replaces (and deletes) the message.
    void SetMessage(BMessage* message);
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    /// Sends a copy of the message to the window; B_BAD_VALUE without a
    /// message, B_BAD_PORT_ID when the control has no window.
    virtual status_t Invoke();

private:
    std::string m_label;
    bool m_hasLabel = false;
    std::unique_ptr<BMessage> m_message;
    bool m_enabled = true;
};
