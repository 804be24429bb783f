#pragma once

// A view: a rectangle of a window that draws something and may take input.
// Views form a tree; a view's frame is in its parent's coordinates (children
// of a box that stands at 0, 0 therefore use window coordinates). Until a
// view is attached to a window it is only data; once attached it belongs to
// the window, which deletes it together with itself.
//
// Threads: a view is used by the thread that builds it and, once its window
// is shown, by the window's thread with the window locked. Calls that change
// what is drawn take the display's lock themselves; none of them waits for a
// looper's lock. Hooks (AttachedToWindow, MessageReceived and the hooks of
// the subclasses) run in the window's thread, or in the building thread
// during AddChild.
//
// A view's unhandled message goes to its parent, and at the top to its window.

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

#include <vector>

class BWindow;
class ViewPeer;
struct ViewAccess;

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    /// Deletes the children; a view still attached is detached first.
    ~BView() override;

    /// Appends child (which must have no parent) to this view's children.
    void AddChild(BView* child);
    /// Detaches child and its subtree from this view and its window; the
    /// caller owns it again. False when child is not a child of this view.
    bool RemoveChild(BView* child);
    /// Detaches this view from its parent (or window); false without one.
    bool RemoveSelf();
    BView* Parent() const;
    int32 CountChildren() const;
    /// The index-th child in attachment order, or nullptr.
    BView* ChildAt(int32 index) const;
    /// This view or the first view of its subtree named name, or nullptr.
    BView* FindView(const char* name) const;
    BWindow* Window() const;

    /// The frame in the parent's coordinates.
    BRect Frame() const;
    /// (0, 0, width, height), offset by the scroll position: left and top
    /// are the point shown at the view's left top corner.
    BRect Bounds() const;
    void MoveTo(float x, float y);
    void MoveTo(BPoint where);
    void ResizeTo(float width, float height);
    /// Scrolls the content so that where is shown at the left top corner.
    virtual void ScrollTo(BPoint where);
    void ScrollTo(float x, float y);

    rgb_color ViewColor() const;
    void SetViewColor(rgb_color color);
    rgb_color LowColor() const;
    void SetLowColor(rgb_color color);
    rgb_color HighColor() const;
    void SetHighColor(rgb_color color);
    void GetFont(BFont* font) const;
    /// Sets the parts of font that mask names (only the size is used).
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);

    /// Asks for the view to be drawn again.
    void Invalidate();
    /// Gives this view the keyboard focus (or takes it away).
    void MakeFocus(bool focused = true);
    bool IsFocus() const;

    uint32 ResizingMode() const;
    uint32 Flags() const;

    /// Called once the view (and its subtree) belongs to a window.
    virtual void AttachedToWindow();
    /// Called just before the view leaves its window.
    virtual void DetachedFromWindow();
    /// The default hands the message on (to the parent, then the window).
    void MessageReceived(BMessage* message) override;

protected:
    /// Called by the kit after the frame changed, with the display locked;
    /// subclasses that lay out parts of their own override it.
    virtual void FrameChanged();

private:
    friend class BWindow;
    friend struct ViewAccess;

    void AttachTo(BWindow* window);
    void DetachFromWindow();

    BRect m_frame;
    BPoint m_scroll;
    uint32 m_resizingMode;
    uint32 m_flags;
    rgb_color m_viewColor;
    rgb_color m_lowColor;
    rgb_color m_highColor;
    BFont m_font;
    BView* m_parent = nullptr;
    BWindow* m_window = nullptr;
    std::vector<BView*> m_children;
    ViewPeer* m_peer = nullptr;
};
