#pragma once

// The kit's own way into the private parts of views and windows.

#include "Rect.h"
#include "View.h"
#include "Window.h"

class BListView;

class ViewPeer;
class WindowPeer;

struct ViewAccess {
    static ViewPeer* Peer(const BView* view) { return view->m_peer; }
    static WindowPeer* Peer(const BWindow* window) { return window->m_peer; }
    /// The view's frame in its window's coordinates.
    static BRect WindowFrame(const BView* view)
    {
        BRect frame = view->m_frame;
        for (const BView* parent = view->m_parent; parent; parent = parent->m_parent)
            frame.OffsetBy(
                parent->m_frame.left - parent->m_scroll.x, parent->m_frame.top - parent->m_scroll.y);
        return frame;
    }
    /// The scroll bar that targets list, or nullptr.
    static BView* ScrollBarOf(const BListView* list);
    /// Places the peers of view and its subtree again (display locked).
    static void PlaceSubtree(BView* view);
    /// Destroys the view's widget now (display locked inside), so that the
    /// display thread never draws a view whose destructor has begun. Every
    /// kit class with state of its own calls it first in its destructor.
    static void ReleasePeer(BView* view);
    static void SetResizingMode(BView* view, uint32 mode) { view->m_resizingMode = mode; }
    /// Calls AttachedToWindow on view and its subtree, parents first, and
    /// gives a button that asked for it the default role. Display unlocked.
    static void CallAttached(BView* view);
    /// Calls DetachedFromWindow on the subtree, children first.
    static void CallDetached(BView* view);
};
