#pragma once

// The toolkit's side of a BWindow: one top-level widget that holds the
// widgets of all the window's views. It turns the window's input into
// messages for the window's looper: Enter presses the default button, a key
// given as an alert's shortcut presses that button, the close box posts
// B_QUIT_REQUESTED (only where the window is closable), Escape does nothing,
// and a file drop anywhere becomes B_SIMPLE_DATA with "refs".
//
// Made, changed and destroyed with UiLock held; Show and Hide run on the
// display thread and must not be called with UiLock held.

#include "InterfaceDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

#include <array>

class BWindow;
class Fl_Widget;
class Fl_Window;
class ViewPeer;
class WindowWidget;

class WindowPeer {
public:
    /// A B_MODAL_WINDOW is shown as a dialog (DialogPlacement.h).
    WindowPeer(BWindow* owner, BRect frame, const char* title, window_type type, uint32 flags);
    ~WindowPeer();

    WindowPeer(const WindowPeer&) = delete;
    WindowPeer& operator=(const WindowPeer&) = delete;

    /// Adds a view's widget: boxes behind every other widget, the rest in
    /// attachment order (which is the order of keyboard navigation).
    void Insert(ViewPeer* peer);
    void Show();
    void Hide();
    bool IsShown() const;
    void SetTitle(const char* title);
    /// The content area in screen coordinates.
    BRect Frame() const;
    /// The widget Enter presses, or nullptr.
    void SetDefaultWidget(Fl_Widget* widget);
    Fl_Widget* DefaultWidget() const;
    /// Keys that press the widgets of buttons 0 to 2 (0: none).
    void SetShortcut(int32 index, char key, Fl_Widget* button);
    Fl_Window* Window() const;

private:
    WindowWidget* m_window;
};
