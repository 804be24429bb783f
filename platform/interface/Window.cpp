/*
 * Runs a window as a message loop with a tree of views and, if the display starts, a peer for the
 * toolkit window. Widgets post kit messages; DispatchMessage checks that the target view is still
 * in this window, then changes the list, scroll bar, control or menu in the window's own thread.
 * Other messages go on to BLooper. The peer may be null, so code that uses it checks first.
 */
#include "Window.h"

#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "Control.h"
#include "Display.h"
#include "DisplayScale.h"
#include "KitMessages.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuItem.h"
#include "ScrollBar.h"
#include "View.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "WindowPeer.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title)
    , m_title(title ? title : "")
    , m_type(type)
    , m_flags(flags)
    , m_frame(frame)
{
    if (display::Start()) {
        UiLock lock;
        // Its far edges inside the work area (the screen less its panels).
        int areaLeft = 0, areaTop = 0, areaWidth = 0, areaHeight = 0;
        Fl::screen_work_area(areaLeft, areaTop, areaWidth, areaHeight, 0);
        // Right and bottom are inclusive, so 1 is added to compare them with the area's far edges:
        // a right of 299 ends at 300. m_frame keeps the frame as it was asked for.
        display_scale::FitWindow(frame.left, frame.top, frame.right + 1, frame.bottom + 1,
            areaLeft + areaWidth, areaTop + areaHeight);
        m_peer = new WindowPeer(this, frame, m_title.c_str(), type, flags);
    }
    if (be_app)
        be_app->AddWindow(this);
}

BWindow::~BWindow()
{
    // Every view leaves the window (and loses its widget) before any view's
    // destructor begins, so the display thread never draws a half-destroyed
    // view.
    std::vector<BView*> children = m_children;
    // The list is a copy, because RemoveChild erases from m_children and the second loop still
    // needs the pointers to delete the views.
    for (BView* child : children)
        RemoveChild(child);
    for (BView* child : children)
        delete child;
    {
        UiLock lock;
        // The peer goes after the views, since detaching them still uses it, for instance to clear
        // the default button.
        delete m_peer;
        m_peer = nullptr;
    }
    if (be_app)
        be_app->RemoveWindow(this);
}

void BWindow::Show()
{
    // The loop starts with the first Show; later calls only make the window visible again.
    if (!m_running) {
        m_running = true;
        Run();
    }
    m_shown = true;
    if (m_peer)
        m_peer->Show();
}

void BWindow::Hide()
{
    m_shown = false;
    if (m_peer)
        m_peer->Hide();
}

bool BWindow::IsHidden() const
{
    return !m_shown;
}

void BWindow::Quit()
{
    Hide();
    BLooper::Quit();
}

BRect BWindow::Bounds() const
{
    return BRect(0, 0, m_frame.Width(), m_frame.Height());
}

BRect BWindow::Frame() const
{
    UiLock lock;
    // Before the window is on screen there is no position to ask for, so the stored frame answers.
    if (!m_peer || !m_peer->IsShown())
        return m_frame;
    // Where the window manager put it; its size stays the frame's, which the
    // window's pixels only approximate at a fractional scale.
    BRect shown = m_peer->Frame();
    return BRect(shown.left, shown.top, shown.left + m_frame.Width(), shown.top + m_frame.Height());
}

const char* BWindow::Title() const
{
    return m_title.c_str();
}

void BWindow::SetTitle(const char* title)
{
    UiLock lock;
    m_title = title ? title : "";
    if (m_peer)
        m_peer->SetTitle(m_title.c_str());
}

uint32 BWindow::Flags() const
{
    return m_flags;
}

window_type BWindow::Type() const
{
    return m_type;
}

void BWindow::AddChild(BView* child)
{
    if (!child || child->m_parent || child->m_window)
        return;
    m_children.push_back(child);
    // The whole subtree has its window before the first hook runs. The child's m_parent stays
    // null; that is how BView::RemoveSelf knows to ask the window instead of a parent.
    child->AttachTo(this);
    ViewAccess::CallAttached(child);
}

bool BWindow::RemoveChild(BView* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (!child || found == m_children.end())
        return false;
    // The hooks run while the views still have their window and widgets. As they may change
    // m_children, the child is searched for again before it is erased.
    ViewAccess::CallDetached(child);
    child->DetachFromWindow();
    m_children.erase(std::find(m_children.begin(), m_children.end(), child));
    return true;
}

BView* BWindow::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return m_children[size_t(index)];
}

int32 BWindow::CountChildren() const
{
    return int32(m_children.size());
}

BView* BWindow::FindView(const char* name) const
{
    for (BView* child : m_children)
        if (BView* found = child->FindView(name))
            return found;
    return nullptr;
}

BView* BWindow::CurrentFocus() const
{
    UiLock lock;
    if (!m_peer)
        return nullptr;
    Fl_Widget* focus = Fl::focus();
    // FLTK has one focus for the whole program, so a widget in another window does not count.
    // After MakeFocus(false) the focus is on the toolkit window itself, whose own window() is null
    // at top level, and the answer is nullptr.
    if (!focus || focus->window() != m_peer->Window())
        return nullptr;
    return ViewPeer::ViewOf(focus);
}

BButton* BWindow::DefaultButton() const
{
    return m_defaultButton;
}

void BWindow::SetDefaultButton(BButton* button)
{
    UiLock lock;
    m_defaultButton = button;
    // The request is used up, so CallAttached does not make it again.
    if (button)
        button->m_wantsDefault = false;
    if (m_peer) {
        ViewPeer* peer = button ? ViewAccess::Peer(button) : nullptr;
        m_peer->SetDefaultWidget(peer ? peer->Widget() : nullptr);
    }
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

bool BWindow::QuitRequested()
{
    return true;
}

namespace {

void ListClicked(BListView* list, BMessage* message)
{
    int32 row = -1;
    bool extend = false;
    message->FindInt32("row", &row);
    message->FindBool("extend", &extend);
    // The list may have shrunk since the click was posted. A message without a row leaves -1 and
    // is dropped here too.
    if (row < 0 || row >= list->CountItems())
        return;
    // An extending click on a selected row takes it out of a multiple selection; other clicks go
    // to Select.
    if (extend && list->ListType() == B_MULTIPLE_SELECTION_LIST && list->IsItemSelected(row))
        list->Deselect(row);
    else
        list->Select(row, extend);
}

void ScrollListToRow(BListView* list, int32 row)
{
    float height = list->ItemHeight();
    BRect bounds = list->Bounds();
    // Moves no further than needed. With rows 20 high, row 7 spans 140 to 159; bounds of 0 to 99
    // then scroll to 159 - 99 = 60. A row above the view is put at its top instead.
    float top = row * height;
    float bottom = top + height - 1;
    float y = bounds.top;
    if (top < bounds.top)
        y = top;
    else if (bottom > bounds.bottom)
        y = bottom - bounds.Height();
    if (y != bounds.top)
        list->ScrollTo(BPoint(bounds.left, y));
}

void ListKey(BListView* list, BMessage* message)
{
    int32 delta = 0;
    message->FindInt32("delta", &delta);
    int32 count = list->CountItems();
    // With no rows the clamp below would get an upper bound of -1, under its lower bound of 0.
    if (count == 0)
        return;
    int32 current = list->CurrentSelection(0);
    // With 10 rows and no selection, a positive delta starts at row 0 and a negative one at row 9.
    // From row 8, a delta of 5 stops at row 9.
    int32 row = current < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(current + delta, int32(0), count - 1);
    list->Select(row);
    ScrollListToRow(list, row);
}

void Wheel(BView* view, BMessage* message)
{
    float delta = 0;
    message->FindFloat("delta", &delta);
    if (auto* bar = dynamic_cast<BScrollBar*>(view)) {
        // SetValue clamps the sum to the bar's range and scrolls the target.
        bar->SetValue(bar->Value() + delta);
        return;
    }
    if (auto* list = dynamic_cast<BListView*>(view)) {
        BRect bounds = list->Bounds();
        // Clamped here because BView::ScrollTo accepts any offset: top 280 plus delta 60 with a
        // scrollable height of 300 gives 300.
        float y = std::clamp(bounds.top + delta, 0.0f, list->ScrollableHeight());
        list->ScrollTo(BPoint(bounds.left, y));
    }
}

void MenuChosen(BMenu* bar, BMessage* message)
{
    int32 field = -1;
    int32 index = -1;
    message->FindInt32("field", &field);
    message->FindInt32("item", &index);
    BMenuItem* item = nullptr;
    // A field with a submenu needs an item index into it: field 1, item 2 is the third item of the
    // second field's menu. A field without one is itself the item, and then no index may be given.
    if (BMenu* submenu = bar->SubmenuAt(field))
        item = index >= 0 ? submenu->ItemAt(index) : nullptr;
    else if (index < 0)
        item = bar->ItemAt(field);
    if (!item || !item->IsEnabled())
        return;
    // Marked before Invoke, so whoever is told of the choice already finds the new mark.
    if (item->Menu() && item->Menu()->IsRadioMode())
        item->SetMarked(true);
    item->Invoke();
}

}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (!message || !kit::IsKitMessage(message->what)) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    BView* view = dynamic_cast<BView*>(handler);
    // The view may have left for another window, or for none, since the message was posted; it is
    // then dropped.
    if (!view || view->Window() != this)
        return;
    switch (message->what) {
    case kit::kListClicked:
        if (auto* list = dynamic_cast<BListView*>(view))
            ListClicked(list, message);
        break;
    case kit::kListKey:
        if (auto* list = dynamic_cast<BListView*>(view))
            ListKey(list, message);
        break;
    case kit::kWheel:
        Wheel(view, message);
        break;
    case kit::kScrollMoved:
        if (auto* bar = dynamic_cast<BScrollBar*>(view)) {
            float value = 0;
            message->FindFloat("value", &value);
            // Runs in the window's thread, and so does the ValueChanged hook it may call.
            bar->SetValue(value);
        }
        break;
    case kit::kInvoke:
        // Enabled is tested now, not when the user acted, as the control may have been disabled in
        // between.
        if (auto* control = dynamic_cast<BControl*>(view); control && control->IsEnabled())
            control->Invoke();
        break;
    case kit::kMenuChosen:
        if (auto* menu = dynamic_cast<BMenu*>(view))
            MenuChosen(menu, message);
        break;
    default:
        break;
    }
}
