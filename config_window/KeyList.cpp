#include "KeyList.h"

#include "Commands.h"

#include <InterfaceDefs.h>
#include <ScrollBar.h>
#include <Window.h>

KeyList::KeyList(BRect frame, const char* name)
    : BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
{
}

KeyList::~KeyList() = default;

void KeyList::SelectionChanged()
{
    // A selection that became empty (the window deselecting this list)
    // sends nothing back, so each user selection makes exactly one message.
    if (CurrentSelection(0) >= 0 && Window() != nullptr)
        Window()->PostMessage(kCmdKeyListSelected);
}

void KeyList::ScrollTo(BPoint where)
{
    // The shared bar is the one place both lists take their offset from:
    // its value change scrolls the program list, and its "vach" brings this
    // list to the same offset through this call, which then goes through.
    auto* bar = Window() != nullptr ? dynamic_cast<BScrollBar*>(Window()->FindView("scrollan")) : nullptr;
    if (bar != nullptr && bar->Value() != where.y) {
        bar->SetValue(where.y);
        return;
    }
    BListView::ScrollTo(where);
}
