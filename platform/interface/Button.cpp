/*
 * Shows a BButton as an FLTK push button and turns a press into a message for its window. The
 * widget takes label, font and enabled state when it is made; later label and enabled changes come
 * through BControl's setters. Being the default button is a property of the window, so draw and
 * IsDefault compare the window's DefaultButton with this button.
 */
#include "Button.h"

#include "Display.h"
#include "Draw.h"
#include "KitMessages.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

namespace {

class ButtonWidget : public Fl_Button {
public:
    explicit ButtonWidget(BButton* button)
        : Fl_Button(0, 0, 1, 1)
    {
        copy_label(button->Label());
        labelfont(draw::kFace);
        BFont font;
        button->GetFont(&font);
        labelsize(draw::Size(font));
        callback(OnPress);
        if (!button->IsEnabled())
            deactivate();
    }

    void draw() override
    {
        // The base draws first, or its box would cover the outline.
        Fl_Button::draw();
        auto* button = dynamic_cast<BButton*>(ViewPeer::ViewOf(this));
        // The default button wears a dark outline.
        if (button && button->Window() && button->Window()->DefaultButton() == button) {
            fl_color(FL_DARK3);
            fl_rect(x(), y(), w(), h());
        }
    }

private:
    // Display thread: the press becomes a message; the window's thread sends
    // the button's own message.
    static void OnPress(Fl_Widget* widget, void*)
    {
        BView* view = ViewPeer::ViewOf(widget);
        if (!view || !view->Window())
            return;
        BMessage press(kit::kInvoke);
        view->Window()->PostMessage(&press, view);
    }
};

}

ViewPeer* MakeButtonPeer(BButton* button)
{
    return new ViewPeer(button, new ButtonWidget(button));
}

BButton::BButton(
    BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault)
{
    BWindow* window = Window();
    if (!window) {
        // Without a window the wish is only stored, and IsDefault answers from it until there is
        // one.
        m_wantsDefault = isDefault;
        return;
    }
    // Giving up the role clears it only if this button holds it, so another default button stays.
    if (isDefault)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const
{
    if (BWindow* window = Window())
        return window->DefaultButton() == this;
    return m_wantsDefault;
}

void BButton::AttachedToWindow()
{
    BControl::AttachedToWindow();
}
