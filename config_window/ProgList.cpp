#include "ProgList.h"

#include "Commands.h"

#include <InterfaceDefs.h>
#include <Window.h>

ProgList::ProgList(BRect frame, const char* name)
    : BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
{
}

ProgList::~ProgList() = default;

void ProgList::SelectionChanged()
{
    // A selection that became empty (the window deselecting this list)
    // sends nothing back, so each user selection makes exactly one message.
    if (CurrentSelection(0) >= 0 && Window() != nullptr)
        Window()->PostMessage(kCmdProgListSelected);
}
