#include "TextControl.h"

#include "Display.h"
#include "Draw.h"
#include "KitMessages.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <cmath>

namespace {

class TextWidget : public Fl_Input {
public:
    explicit TextWidget(BTextControl* control)
        : Fl_Input(0, 0, 1, 1)
    {
        BFont font;
        control->GetFont(&font);
        textfont(draw::kFace);
        textsize(draw::Size(font));
        labelfont(draw::kFace);
        labelsize(draw::Size(font));
        copy_label(control->Label());
        align(FL_ALIGN_LEFT);
        // Enter is never taken here: it belongs to the default button.
        when(FL_WHEN_RELEASE);
        callback(OnChanged);
    }

private:
    // The user changed the text and left the field.
    static void OnChanged(Fl_Widget* widget, void*)
    {
        auto* control = dynamic_cast<BTextControl*>(ViewPeer::ViewOf(widget));
        if (!control || !control->Window() || !control->Message())
            return;
        BMessage changed(kit::kInvoke);
        control->Window()->PostMessage(&changed, control);
    }
};

// The field stands right of the divider; its label is drawn left of it.
class TextPeer : public ViewPeer {
public:
    explicit TextPeer(BTextControl* control)
        : ViewPeer(control, new TextWidget(control))
        , m_control(control)
    {
        static_cast<Fl_Input*>(Widget())->value(control->Text());
    }

    void Place(BRect frame) override
    {
        frame.left += std::floor(m_control->Divider());
        ViewPeer::Place(frame);
    }

private:
    BTextControl* m_control;
};

}

ViewPeer* MakeTextPeer(BTextControl* control)
{
    return new TextPeer(control);
}

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
    , m_text(text ? text : "")
{
    if (label) {
        // Room for the label and a gap, measured in the default font only
        // once the display is there; a rough width serves until then.
        m_divider = BFont().StringWidth(label) + 6;
    }
}

BTextControl::~BTextControl() = default;

const char* BTextControl::Text() const
{
    UiLock lock;
    if (ViewPeer* peer = ViewAccess::Peer(this))
        m_text = static_cast<Fl_Input*>(peer->Widget())->value();
    return m_text.c_str();
}

void BTextControl::SetText(const char* text)
{
    UiLock lock;
    m_text = text ? text : "";
    if (ViewPeer* peer = ViewAccess::Peer(this))
        static_cast<Fl_Input*>(peer->Widget())->value(m_text.c_str());
}

float BTextControl::Divider() const
{
    UiLock lock;
    return m_divider;
}

void BTextControl::SetLabel(const char* label)
{
    BControl::SetLabel(label);
}
