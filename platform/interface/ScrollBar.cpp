/*
 * Ties a scroll bar's stored range, value and steps to an FLTK scrollbar and to the view it
 * scrolls. A drag is posted as a message to the bar's window; there it ends in SetValue, which
 * clamps and stores the value, updates the widget and calls ValueChanged to scroll the target. A
 * bar and its target list point at each other, so SetTarget and the destructor update both ends.
 * UiLock guards range, value and target, and is released before the hook is called.
 */
#include "ScrollBar.h"

#include "Display.h"
#include "KitMessages.h"
#include "ListView.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>

#include <algorithm>

namespace {

// Keeps no pointer to the bar: the callback finds it through ViewPeer::ViewOf, which yields
// nullptr once the peer has gone.
class ScrollWidget : public Fl_Scrollbar {
public:
    explicit ScrollWidget(BScrollBar* bar)
        : Fl_Scrollbar(0, 0, 1, 1)
    {
        type(bar->Orientation() == B_VERTICAL ? FL_VERTICAL : FL_HORIZONTAL);
        clear_visible_focus();
        callback(OnMoved);
        // The peer does not exist yet at this point, so the bar is passed in instead of being
        // looked up.
        Sync(bar);
    }

    // Display locked.
    void Sync(BScrollBar* bar)
    {
        float low, high, small, large;
        // These getters take UiLock while the caller already holds it, so the lock has to be
        // recursive.
        bar->GetRange(&low, &high);
        bar->GetSteps(&small, &large);
        bounds(low, high);
        step(1);
        linesize(int(small));
        float proportion = bar->Proportion();
        // With nothing to scroll the slider fills the track. Otherwise its share is at least 0.08:
        // a list showing 0.02 of its content still gets a slider large enough to grab.
        slider_size(high <= low ? 1.0 : std::clamp(double(proportion), 0.08, 1.0));
        // Setting the value from code does not run the FLTK callback, so a sync never posts a
        // message back.
        Fl_Scrollbar::value(bar->Value());
        redraw();
    }

private:
    // Display thread: the move becomes a message; the bar's value changes,
    // and its hook runs, in the window's thread.
    static void OnMoved(Fl_Widget* widget, void*)
    {
        auto* self = static_cast<ScrollWidget*>(widget);
        BView* view = ViewPeer::ViewOf(widget);
        if (!view || !view->Window())
            return;
        // BWindow::DispatchMessage answers this message with SetValue on the bar.
        BMessage moved(kit::kScrollMoved);
        moved.AddFloat("value", float(self->Fl_Scrollbar::value()));
        view->Window()->PostMessage(&moved, view);
    }
};

// Call with UiLock held. Without a peer nothing happens; the stored state reaches the widget when
// MakeScrollPeer builds it.
void SyncWidget(BScrollBar* bar)
{
    if (ViewPeer* peer = ViewAccess::Peer(bar))
        static_cast<ScrollWidget*>(peer->Widget())->Sync(bar);
}

}

ViewPeer* MakeScrollPeer(BScrollBar* bar)
{
    return new ViewPeer(bar, new ScrollWidget(bar));
}

// A max below min collapses the range to min. SetTarget needs m_target already null, and as the
// bar has no window yet, its call to FitToTarget leaves the given range alone.
BScrollBar::BScrollBar(
    BRect frame, const char* name, BView* target, float min, float max, orientation direction)
    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW)
    , m_target(nullptr)
    , m_min(min)
    , m_max(max < min ? min : max)
    , m_value(min)
    , m_orientation(direction)
{
    SetTarget(target);
}

BScrollBar::~BScrollBar()
{
    ViewAccess::ReleasePeer(this);
    UiLock lock;
    // Another bar may have taken the list over since, so its pointer is cleared only if it still
    // names this one.
    if (auto* list = dynamic_cast<BListView*>(m_target); list && list->m_scrollBar == this)
        list->m_scrollBar = nullptr;
    m_target = nullptr;
}

float BScrollBar::Value() const
{
    UiLock lock;
    return m_value;
}

void BScrollBar::SetValue(float value)
{
    {
        UiLock lock;
        value = std::clamp(value, m_min, m_max);
        // An unchanged value ends here, so a hook that sets the same value again does not recurse.
        if (value == m_value)
            return;
        m_value = value;
        SyncWidget(this);
    }
    // The hook may take other locks; never with the display's held.
    ValueChanged(value);
}

void BScrollBar::SetRange(float min, float max)
{
    float value;
    {
        UiLock lock;
        m_min = min;
        m_max = max < min ? min : max;
        // Read under the lock but applied after it, because SetValue may call the hook. With value
        // 250 and a new range of 0 to 100, SetValue stores 100 and scrolls the target there.
        value = m_value;
        SyncWidget(this);
    }
    // A value left outside the new range moves into it (and tells the hook).
    SetValue(value);
}

void BScrollBar::GetRange(float* min, float* max) const
{
    UiLock lock;
    if (min)
        *min = m_min;
    if (max)
        *max = m_max;
}

float BScrollBar::Proportion() const
{
    UiLock lock;
    return m_proportion;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
    UiLock lock;
    if (smallStep)
        *smallStep = m_smallStep;
    if (largeStep)
        *largeStep = m_largeStep;
}

BView* BScrollBar::Target() const
{
    UiLock lock;
    return m_target;
}

void BScrollBar::SetTarget(BView* target)
{
    {
        UiLock lock;
        if (auto* old = dynamic_cast<BListView*>(m_target); old && old->m_scrollBar == this)
            old->m_scrollBar = nullptr;
        m_target = target;
        m_fitted = false;
        if (auto* list = dynamic_cast<BListView*>(target))
            list->m_scrollBar = this;
    }
    FitToTarget();
}

orientation BScrollBar::Orientation() const
{
    return m_orientation;
}

void BScrollBar::ValueChanged(float newValue)
{
    BView* target = Target();
    if (!target)
        return;
    // The origin of Bounds is the target's scroll offset, so the axis this bar does not control
    // keeps its place.
    BRect bounds = target->Bounds();
    if (m_orientation == B_VERTICAL)
        target->ScrollTo(BPoint(bounds.left, newValue));
    else
        target->ScrollTo(BPoint(newValue, bounds.top));
}

void BScrollBar::AttachedToWindow()
{
    BView::AttachedToWindow();
    // The fit refused earlier for want of a window can be made now, if the list is already in the
    // same one.
    FitToTarget();
}

void BScrollBar::DetachedFromWindow()
{
    BView::DetachedFromWindow();
}

// Once bar and list are in one window, the range is the list's scrollable
// height, whatever was asked at construction: every row can be reached.
void BScrollBar::FitToTarget()
{
    float max;
    {
        UiLock lock;
        auto* list = dynamic_cast<BListView*>(m_target);
        if (!list || !Window() || list->Window() != Window() || m_orientation != B_VERTICAL)
            return;
        m_fitted = true;
        max = list->ScrollableHeight();
        // Frame edges are inclusive, hence the 1. A frame height of 99 makes 100 visible; with 300
        // more to scroll the content is 400 and the proportion 0.25. Rows 20 high give a large
        // step of 80.
        float visible = list->Frame().Height() + 1;
        float content = visible + max;
        m_proportion = content > 0 ? visible / content : 1;
        m_smallStep = list->ItemHeight();
        m_largeStep = std::max(m_smallStep, visible - m_smallStep);
    }
    // Called after the lock is released, since a changed value runs the hook.
    SetRange(0, max);
}
