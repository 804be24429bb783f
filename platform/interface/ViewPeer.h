#pragma once

// The toolkit's side of an attached view: one widget inside its window's
// top-level widget, placed at the view's frame in window coordinates (all
// widgets of a window are siblings, whatever the view tree, so that the
// window alone decides drawing order and keyboard navigation).
//
// Peers are made, placed and destroyed only with UiLock held. A widget finds
// its view through ViewOf, which is nullptr once the view has gone: the
// widget itself is deleted later, by the display thread.

#include "Rect.h"

class BView;
class BWindow;
class Fl_Widget;

class ViewPeer {
public:
    /// Takes widget over; it is added to the window's widget by the caller.
    ViewPeer(BView* view, Fl_Widget* widget);
    virtual ~ViewPeer();

    ViewPeer(const ViewPeer&) = delete;
    ViewPeer& operator=(const ViewPeer&) = delete;

    Fl_Widget* Widget() const { return m_widget; }
    BView* View() const { return m_view; }
    /// Whether the widget is drawn behind the other widgets (boxes).
    virtual bool IsBackground() const { return false; }
    /// Moves and sizes the widget to frame (window coordinates, edges
    /// inclusive).
    virtual void Place(BRect windowFrame);

    /// The view a widget of this kit belongs to, or nullptr.
    static BView* ViewOf(const Fl_Widget* widget);
    /// Applies the view's B_NAVIGABLE flag to the widget.
    static void SetNavigable(Fl_Widget* widget, bool navigable);

private:
    BView* m_view;
    Fl_Widget* m_widget;
};

/// Makes the peer for a view of any class of the kit (the one place that
/// knows which widget stands for which view).
ViewPeer* CreatePeer(BView* view);
