/*
 * Shows a text through an FLTK widget that draws it and takes no input. The setters store text or
 * alignment under UiLock and ask for a redraw; the widget keeps no copy and reads everything from
 * the view each time it draws.
 */
#include "StringView.h"

#include "Display.h"
#include "Draw.h"
#include "ViewAccess.h"
#include "ViewPeer.h"

#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

namespace {

class StringWidget : public Fl_Widget {
public:
    StringWidget()
        : Fl_Widget(0, 0, 1, 1)
    {
        clear_visible_focus();
    }

    void draw() override
    {
        auto* view = dynamic_cast<BStringView*>(ViewPeer::ViewOf(this));
        // The widget can outlive its view's peer while it waits for deletion.
        if (!view)
            return;
        fl_color(draw::Color(view->ViewColor()));
        fl_rectf(x(), y(), w(), h());
        BFont font;
        view->GetFont(&font);
        fl_font(draw::kFace, draw::Size(font));
        fl_color(draw::Color(view->HighColor()));
        Fl_Align align = FL_ALIGN_LEFT;
        if (view->Alignment() == B_ALIGN_RIGHT)
            align = FL_ALIGN_RIGHT;
        else if (view->Alignment() == B_ALIGN_CENTER)
            align = FL_ALIGN_CENTER;
        // A text too wide for the view is clipped. The final 0 turns off FLTK's symbol codes, so
        // an @ is drawn as it stands.
        fl_draw(view->Text(), x(), y(), w(), h(), align | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
    }

    int handle(int) override { return 0; }
};

}

ViewPeer* MakeStringPeer(BStringView* view)
{
    return new ViewPeer(view, new StringWidget);
}

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
    , m_text(text ? text : "")
{
}

BStringView::~BStringView()
{
    // Must come before m_text is destroyed, because draw reads it.
    ViewAccess::ReleasePeer(this);
}

void BStringView::SetText(const char* text)
{
    UiLock lock;
    m_text = text ? text : "";
    Invalidate();
}

const char* BStringView::Text() const
{
    UiLock lock;
    return m_text.c_str();
}

void BStringView::SetAlignment(alignment align)
{
    UiLock lock;
    m_alignment = align;
    Invalidate();
}

alignment BStringView::Alignment() const
{
    UiLock lock;
    return m_alignment;
}
