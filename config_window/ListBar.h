#pragma once

// The scroll bar ("scrollan") shared by the two lists. Its target is the
// program list, which the base class scrolls; at every value change it also
// tells the window, which scrolls the key list to the same offset. Its hook
// runs in the window's thread with the window locked.

#include <InterfaceDefs.h>
#include <Rect.h>
#include <ScrollBar.h>

class BView;

class ListBar : public BScrollBar {
public:
    ListBar(BRect frame, const char* name, BView* target, float min, float max, orientation direction);
    ~ListBar() override;

    /// Posts "vach" to the window, then lets the base scroll the target.
    void ValueChanged(float newValue) override;
};
