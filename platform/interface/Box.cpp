/*
 * Draws a labelled frame as an FLTK widget and holds the label and border style it shows. The
 * widget keeps no copy of either: each draw asks the BBox found through ViewPeer::ViewOf, so the
 * setters need only store the new value under UiLock and call Invalidate. MakeBoxPeer joins the
 * two.
 */
#include "Box.h"

#include "Display.h"
#include "Draw.h"
#include "ViewAccess.h"
#include "ViewPeer.h"

#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

namespace {

class BoxWidget : public Fl_Widget {
public:
    BoxWidget()
        : Fl_Widget(0, 0, 1, 1)
    {
        clear_visible_focus();
    }

    void draw() override
    {
        auto* box = dynamic_cast<BBox*>(ViewPeer::ViewOf(this));
        if (!box)
            return;
        fl_color(draw::Color(box->ViewColor()));
        fl_rectf(x(), y(), w(), h());
        BFont font;
        box->GetFont(&font);
        // Set before the label is measured: fl_width and fl_height answer for the current font.
        fl_font(draw::kFace, draw::Size(font));
        const char* label = box->Label();
        int labelWidth = label ? int(fl_width(label)) : 0;
        // The label sits on the top edge, which it interrupts.
        int top = label ? y() + fl_height() / 2 - 1 : y();
        switch (box->Border()) {
        case B_FANCY_BORDER:
            fl_color(fl_darker(draw::Color(box->ViewColor())));
            // Two one-pixel frames, the white one a pixel right and down. With y() 0, h() 100 and
            // top 7, the dark one spans rows 7 to 98 and the white one 8 to 99.
            fl_rect(x(), top, w() - 1, y() + h() - 1 - top);
            fl_color(FL_WHITE);
            fl_rect(x() + 1, top + 1, w() - 1, y() + h() - 1 - top);
            break;
        case B_PLAIN_BORDER:
            fl_color(fl_darker(draw::Color(box->ViewColor())));
            fl_rect(x(), top, w(), y() + h() - top);
            break;
        case B_NO_BORDER:
            break;
        }
        if (label) {
            fl_color(draw::Color(box->ViewColor()));
            // Clears the edge behind the text: the strip starts at 6, the text at 8, and 4 of
            // extra width leaves 2 on each side.
            fl_rectf(x() + draw::Pixels(6), y(), labelWidth + draw::Pixels(4), fl_height());
            fl_color(FL_BLACK);
            fl_draw(label, x() + draw::Pixels(8), y() + fl_height() - fl_descent());
        }
    }

    int handle(int) override { return 0; }
};

class BoxPeer : public ViewPeer {
public:
    explicit BoxPeer(BBox* box)
        : ViewPeer(box, new BoxWidget)
    {
    }
    bool IsBackground() const override { return true; }
};

}

ViewPeer* MakeBoxPeer(BBox* box)
{
    return new BoxPeer(box);
}

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags)
    , m_border(border)
{
}

BBox::~BBox()
{
    ViewAccess::ReleasePeer(this);
}

void BBox::SetLabel(const char* label)
{
    UiLock lock;
    // Kept apart from the text so that an empty label, which still lowers the top edge, differs
    // from none.
    m_hasLabel = label != nullptr;
    m_label = label ? label : "";
    Invalidate();
}

const char* BBox::Label() const
{
    UiLock lock;
    return m_hasLabel ? m_label.c_str() : nullptr;
}

void BBox::SetBorder(border_style border)
{
    UiLock lock;
    m_border = border;
    Invalidate();
}

border_style BBox::Border() const
{
    return m_border;
}
