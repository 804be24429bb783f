/*
 * Keeps the tree of views and, for views in a window with a display, the peers that hold their
 * toolkit widgets. Whole subtrees enter and leave a window together: AttachTo registers handlers
 * and makes peers before the AttachedToWindow hooks run, and the DetachedFromWindow hooks run
 * before DetachFromWindow takes both away. Frame, scroll offset, colours and font are guarded by
 * UiLock. Widgets sit in window coordinates, so a change of frame or scroll offset has to place
 * the peers below it again.
 */
#include "View.h"

#include "Button.h"
#include "Display.h"
#include "Draw.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"
#include "WindowPeer.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstring>

void ViewAccess::ReleasePeer(BView* view)
{
    UiLock lock;
    delete view->m_peer;
    // Cleared so that a later release or detach finds nothing left to delete.
    view->m_peer = nullptr;
}

void ViewAccess::CallAttached(BView* view)
{
    // SetDefaultButton clears m_wantsDefault, so one request is honoured once.
    if (auto* button = dynamic_cast<BButton*>(view); button && button->m_wantsDefault && view->m_window)
        view->m_window->SetDefaultButton(button);
    view->AttachedToWindow();
    for (int32 i = 0; BView* child = view->ChildAt(i); ++i)
        CallAttached(child);
}

void ViewAccess::CallDetached(BView* view)
{
    for (int32 i = 0; BView* child = view->ChildAt(i); ++i)
        CallDetached(child);
    view->DetachedFromWindow();
}

// A view without a peer is passed over, but its children are still placed: WindowFrame works from
// the parents' frames and scroll offsets, not from their widgets.
void ViewAccess::PlaceSubtree(BView* view)
{
    if (view->m_peer)
        view->m_peer->Place(WindowFrame(view));
    for (BView* child : view->m_children)
        PlaceSubtree(child);
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name)
    , m_frame(frame)
    , m_resizingMode(resizingMode)
    , m_flags(flags)
    , m_viewColor(B_PANEL_BACKGROUND_COLOR_VALUE)
    , m_lowColor(B_PANEL_BACKGROUND_COLOR_VALUE)
    , m_highColor(B_BLACK_COLOR_VALUE)
{
}

BView::~BView()
{
    // The subtree leaves the window before any child's destructor begins.
    if (m_window) {
        std::vector<BView*> attached = m_children;
        for (BView* child : attached)
            RemoveChild(child);
    }
    // The parent or window must drop its pointer to this view, which also detaches a view still in
    // a window. The hook that then runs is BView's own, as the derived part is already destroyed.
    if (m_parent)
        m_parent->RemoveChild(this);
    else if (m_window)
        m_window->RemoveChild(this);
    std::vector<BView*> children;
    children.swap(m_children);
    for (BView* child : children) {
        // Without this the child's destructor would call RemoveChild on this half-destroyed
        // parent.
        child->m_parent = nullptr;
        delete child;
    }
}

void BView::AttachTo(BWindow* window)
{
    m_window = window;
    window->AddHandler(this);
    // The handler chain follows the view tree upwards and ends at the window.
    SetNextHandler(m_parent ? static_cast<BHandler*>(m_parent) : window);
    {
        UiLock lock;
        // A window whose display did not start has no peer; its views are still registered as
        // handlers, only without widgets.
        if (WindowPeer* windowPeer = ViewAccess::Peer(window)) {
            m_peer = CreatePeer(this);
            if (m_peer) {
                windowPeer->Insert(m_peer);
                // Follows Insert, because Place redraws the window the widget is in.
                m_peer->Place(ViewAccess::WindowFrame(this));
            }
        }
    }
    for (BView* child : m_children)
        child->AttachTo(window);
}

void BView::DetachFromWindow()
{
    for (BView* child : m_children)
        child->DetachFromWindow();
    {
        UiLock lock;
        // The role is given up while the button still has its widget, so the window's peer is not
        // left with a deleted one.
        if (m_window->m_defaultButton && static_cast<BView*>(m_window->m_defaultButton) == this)
            m_window->SetDefaultButton(nullptr);
        delete m_peer;
        m_peer = nullptr;
    }
    m_window->RemoveHandler(this);
    m_window = nullptr;
}

void BView::AddChild(BView* child)
{
    // A view that already has a parent or window is ignored; it must be removed from there first.
    if (!child || child->m_parent || child->m_window || child == this)
        return;
    m_children.push_back(child);
    child->m_parent = this;
    // Without a window, attaching waits until an ancestor enters one, when AttachTo walks the
    // whole subtree.
    if (m_window) {
        child->AttachTo(m_window);
        ViewAccess::CallAttached(child);
    }
}

bool BView::RemoveChild(BView* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (!child || found == m_children.end())
        return false;
    if (child->m_window) {
        ViewAccess::CallDetached(child);
        child->DetachFromWindow();
    }
    // Searched again, because a DetachedFromWindow hook may have added or removed siblings and
    // made the first iterator invalid. The child is not deleted; it is the caller's again.
    m_children.erase(std::find(m_children.begin(), m_children.end(), child));
    child->m_parent = nullptr;
    return true;
}

bool BView::RemoveSelf()
{
    if (m_parent)
        return m_parent->RemoveChild(this);
    if (m_window)
        return m_window->RemoveChild(this);
    return false;
}

BView* BView::Parent() const
{
    return m_parent;
}

int32 BView::CountChildren() const
{
    return int32(m_children.size());
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return m_children[size_t(index)];
}

// Searches depth first, the view itself before its children, so the first of several equal names
// in that order wins.
BView* BView::FindView(const char* name) const
{
    if (!name)
        return nullptr;
    if (Name() && std::strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : m_children)
        if (BView* found = child->FindView(name))
            return found;
    return nullptr;
}

BWindow* BView::Window() const
{
    return m_window;
}

BRect BView::Frame() const
{
    UiLock lock;
    return m_frame;
}

BRect BView::Bounds() const
{
    UiLock lock;
    // The scroll offset is the origin: a frame of height 99 scrolled to y 40 gives top 40 and
    // bottom 139.
    return BRect(m_scroll.x, m_scroll.y, m_scroll.x + m_frame.Width(), m_scroll.y + m_frame.Height());
}

void BView::MoveTo(float x, float y)
{
    UiLock lock;
    m_frame.OffsetTo(x, y);
    ViewAccess::PlaceSubtree(this);
    FrameChanged();
}

void BView::MoveTo(BPoint where)
{
    MoveTo(where.x, where.y);
}

void BView::ResizeTo(float width, float height)
{
    UiLock lock;
    // Edges are inclusive, so ResizeTo(99, 19) covers 100 by 20 units.
    m_frame.right = m_frame.left + width;
    m_frame.bottom = m_frame.top + height;
    ViewAccess::PlaceSubtree(this);
    FrameChanged();
}

void BView::ScrollTo(BPoint where)
{
    UiLock lock;
    if (where == m_scroll)
        return;
    m_scroll = where;
    // The view's own widget stays where it is and only redraws; the children's widgets have to
    // move. The offset is not clamped here, so callers keep it within the content.
    for (BView* child : m_children)
        ViewAccess::PlaceSubtree(child);
    if (m_peer)
        m_peer->Widget()->redraw();
}

void BView::ScrollTo(float x, float y)
{
    ScrollTo(BPoint(x, y));
}

rgb_color BView::ViewColor() const
{
    UiLock lock;
    return m_viewColor;
}

void BView::SetViewColor(rgb_color color)
{
    UiLock lock;
    m_viewColor = color;
    if (m_peer)
        m_peer->Widget()->redraw();
}

rgb_color BView::LowColor() const
{
    UiLock lock;
    return m_lowColor;
}

void BView::SetLowColor(rgb_color color)
{
    UiLock lock;
    m_lowColor = color;
}

rgb_color BView::HighColor() const
{
    UiLock lock;
    return m_highColor;
}

void BView::SetHighColor(rgb_color color)
{
    UiLock lock;
    // Stored without a redraw; Invalidate makes the new colour show.
    m_highColor = color;
}

void BView::GetFont(BFont* font) const
{
    if (!font)
        return;
    UiLock lock;
    *font = m_font;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font)
        return;
    UiLock lock;
    // Only the size is taken from font, and only when mask asks for it.
    if (mask & B_FONT_SIZE)
        m_font.SetSize(font->Size());
    if (m_peer) {
        m_peer->Widget()->labelsize(draw::Size(m_font));
        m_peer->Widget()->redraw();
    }
}

void BView::Invalidate()
{
    UiLock lock;
    if (m_peer)
        m_peer->Widget()->redraw();
}

void BView::MakeFocus(bool focused)
{
    UiLock lock;
    if (!m_peer)
        return;
    // Focus is withdrawn only if this widget holds it, so the call cannot take it from another
    // view. It then rests on the toolkit window.
    Fl_Widget* widget = m_peer->Widget();
    if (focused)
        Fl::focus(widget);
    else if (Fl::focus() == widget)
        Fl::focus(widget->window());
}

bool BView::IsFocus() const
{
    UiLock lock;
    return m_peer && Fl::focus() == m_peer->Widget();
}

uint32 BView::ResizingMode() const
{
    return m_resizingMode;
}

uint32 BView::Flags() const
{
    return m_flags;
}

void BView::AttachedToWindow() { }

void BView::DetachedFromWindow() { }

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

void BView::FrameChanged() { }
