#pragma once

// The toolkit widget of a BWindow's peer (WindowPeer.h): it holds the
// widgets of every view, takes every drop for the window, and turns Enter,
// an alert's shortcut keys and the close box into messages for the window's
// looper. Runs on the display thread; made and changed under UiLock.

#include "InterfaceDefs.h"
#include "SupportDefs.h"

#include <FL/Fl_Double_Window.H>

#include <array>
#include <cstddef>
#include <string>

class BWindow;
class Fl_Widget;

class WindowWidget : public Fl_Double_Window {
public:
    WindowWidget(
        BWindow* owner, int x, int y, int w, int h, const char* title, window_type type, uint32 flags);

    BWindow* Owner() const { return m_owner; }
    bool IsDialog() const { return m_dialog; }
    void Forget() { m_owner = nullptr; }
    void SetTitle(const char* title);

    Fl_Widget* defaultWidget = nullptr;
    std::array<char, 3> shortcuts {};
    std::array<Fl_Widget*, 3> shortcutWidgets {};

    int handle(int event) override;

    void ApplyHints();

private:
    static void OnClose(Fl_Widget* widget, void*);

    int Key(int event);

    bool Press(Fl_Widget* widget);

    // With no focus yet, Tab starts the navigation at the first (Shift+Tab:
    // the last) navigable widget.
    int FocusFirst(bool backwards);

    void Dropped(const char* text, size_t length);

    BWindow* m_owner;
    bool m_dialog;
    uint32 m_flags;
    std::string m_title;
    bool m_dropPending = false;
};
