#include "ListBar.h"

#include "Commands.h"

#include <Window.h>

ListBar::ListBar(BRect frame, const char* name, BView* target, float min, float max, orientation direction)
    : BScrollBar(frame, name, target, min, max, direction)
{
}

ListBar::~ListBar() = default;

void ListBar::ValueChanged(float newValue)
{
    // Posted first, handled after this hook returns: by then the base has
    // scrolled the program list, and the key list follows it.
    if (Window() != nullptr)
        Window()->PostMessage(kCmdScrolled);
    BScrollBar::ValueChanged(newValue);
}
