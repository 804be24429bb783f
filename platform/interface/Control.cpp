/*
 * Keeps a control's label, enabled state and message, and passes label and enabled changes on to
 * the FLTK widget when a peer exists. Without a peer the values are just stored. Invoke posts a
 * copy of the message to the window, so the control keeps its own for the next time.
 */
#include "Control.h"

#include "Display.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl_Widget.H>

BControl::BControl(
    BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
    , m_label(label ? label : "")
    , m_hasLabel(label != nullptr)
    , m_message(message)
{
}

BControl::~BControl()
{
    ViewAccess::ReleasePeer(this);
}

void BControl::SetLabel(const char* label)
{
    UiLock lock;
    m_hasLabel = label != nullptr;
    m_label = label ? label : "";
    if (ViewPeer* peer = ViewAccess::Peer(this))
        peer->Widget()->copy_label(m_hasLabel ? m_label.c_str() : nullptr);
    Invalidate();
}

const char* BControl::Label() const
{
    UiLock lock;
    return m_hasLabel ? m_label.c_str() : nullptr;
}

BMessage* BControl::Message() const
{
    return m_message.get();
}

void BControl::SetMessage(BMessage* message)
{
    UiLock lock;
    // The control owns the message: the former one is deleted here, which ends the use of pointers
    // got from Message().
    m_message.reset(message);
}

void BControl::SetEnabled(bool enabled)
{
    UiLock lock;
    m_enabled = enabled;
    if (ViewPeer* peer = ViewAccess::Peer(this)) {
        if (enabled)
            peer->Widget()->activate();
        else
            peer->Widget()->deactivate();
    }
}

bool BControl::IsEnabled() const
{
    UiLock lock;
    return m_enabled;
}

status_t BControl::Invoke()
{
    // Filled under the lock but posted after its release, since a window's lock comes before
    // UiLock in the lock order.
    BMessage copy;
    {
        UiLock lock;
        if (!m_message)
            return B_BAD_VALUE;
        copy = *m_message;
    }
    if (!Window())
        return B_BAD_PORT_ID;
    return Window()->PostMessage(&copy);
}
