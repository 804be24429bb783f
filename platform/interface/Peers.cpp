/*
 * Picks the FLTK widget that shows a view by the view's dynamic type, then sets whether keyboard
 * navigation reaches it. A view of none of the listed kinds gets a plain widget filled with its
 * view colour.
 */
#include "ViewPeer.h"

#include "Box.h"
#include "Button.h"
#include "Draw.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuBar.h"
#include "ScrollBar.h"
#include "StringView.h"
#include "TextControl.h"

#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

// These declarations must match the definitions in the widgets' own sources; a mismatch comes to
// light only at link time.
ViewPeer* MakeBoxPeer(BBox* box);
ViewPeer* MakeButtonPeer(BButton* button);
ViewPeer* MakeListPeer(BListView* list);
ViewPeer* MakeMenuBarPeer(BMenuBar* bar);
ViewPeer* MakeScrollPeer(BScrollBar* bar);
ViewPeer* MakeStringPeer(BStringView* view);
ViewPeer* MakeTextPeer(BTextControl* control);

namespace {

// A view of no particular kind fills its frame with its view colour.
class PlainWidget : public Fl_Widget {
public:
    PlainWidget()
        : Fl_Widget(0, 0, 1, 1)
    {
        clear_visible_focus();
    }

    void draw() override
    {
        if (BView* view = ViewPeer::ViewOf(this)) {
            fl_color(draw::Color(view->ViewColor()));
            fl_rectf(x(), y(), w(), h());
        }
    }

    // Returning 0 tells FLTK that the event was not used here.
    int handle(int) override { return 0; }
};

}

ViewPeer* CreatePeer(BView* view)
{
    // The first type that matches wins, so a class derived from a listed one gets its base's peer.
    // A BMenu that is not a BMenuBar falls through to the plain widget.
    ViewPeer* peer = nullptr;
    if (auto* box = dynamic_cast<BBox*>(view))
        peer = MakeBoxPeer(box);
    else if (auto* button = dynamic_cast<BButton*>(view))
        peer = MakeButtonPeer(button);
    else if (auto* text = dynamic_cast<BTextControl*>(view))
        peer = MakeTextPeer(text);
    else if (auto* list = dynamic_cast<BListView*>(view))
        peer = MakeListPeer(list);
    else if (auto* bar = dynamic_cast<BScrollBar*>(view))
        peer = MakeScrollPeer(bar);
    else if (auto* menuBar = dynamic_cast<BMenuBar*>(view))
        peer = MakeMenuBarPeer(menuBar);
    else if (auto* string = dynamic_cast<BStringView*>(view))
        peer = MakeStringPeer(string);
    else
        peer = new ViewPeer(view, new PlainWidget);
    // Keyboard navigation reaches exactly the views that ask for it.
    ViewPeer::SetNavigable(peer->Widget(),
        (view->Flags() & B_NAVIGABLE) && !dynamic_cast<BMenu*>(view) && !dynamic_cast<BScrollBar*>(view)
            && !dynamic_cast<BBox*>(view) && !dynamic_cast<BStringView*>(view));
    return peer;
}
