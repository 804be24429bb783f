#include "Window.h"

#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "Control.h"
#include "DialogPlacement.h"
#include "Display.h"
#include "Draw.h"
#include "DropDecoder.h"
#include "GraphicsDefs.h"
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
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- the widget

class WindowWidget : public Fl_Double_Window {
public:
    WindowWidget(
        BWindow* owner, int x, int y, int w, int h, const char* title, window_type type, uint32 flags)
        : Fl_Double_Window(x, y, w, h)
        , m_owner(owner)
        , m_dialog(type == B_MODAL_WINDOW)
        , m_flags(flags)
        , m_title(title ? title : "")
    {
        end();
        label(m_title.c_str());
        // A window never hands the focus to its first widget by itself.
        clear_visible_focus();
        color(fl_rgb_color(B_PANEL_BACKGROUND_COLOR_VALUE.red, B_PANEL_BACKGROUND_COLOR_VALUE.green,
            B_PANEL_BACKGROUND_COLOR_VALUE.blue));
        callback(OnClose);
        if (flags & B_NOT_RESIZABLE)
            size_range(w, h, w, h);
        // The drop arrives as a paste, and a text field would insert it.
        Fl::dnd_text_ops(0);
    }

    BWindow* Owner() const { return m_owner; }
    bool IsDialog() const { return m_dialog; }
    void Forget() { m_owner = nullptr; }
    void SetTitle(const char* title)
    {
        m_title = title ? title : "";
        label(m_title.c_str());
    }

    Fl_Widget* defaultWidget = nullptr;
    std::array<char, 3> shortcuts {};
    std::array<Fl_Widget*, 3> shortcutWidgets {};

    int handle(int event) override
    {
        switch (event) {
        case FL_DND_ENTER:
        case FL_DND_DRAG:
            // Take every drop ourselves, a text field's included: the
            // toolkit then sends the dropped data to this widget.
            Fl::belowmouse(this);
            return 1;
        case FL_DND_LEAVE:
            return 1;
        case FL_DND_RELEASE:
            m_dropPending = true;
            return 1;
        case FL_PASTE:
            if (m_dropPending) {
                m_dropPending = false;
                Dropped(Fl::event_text(), size_t(Fl::event_length()));
                return 1;
            }
            break;
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            if (int handled = Key(event))
                return handled;
            break;
        default:
            break;
        }
        return Fl_Double_Window::handle(event);
    }

    void ApplyHints()
    {
        Window xid = fl_xid(this);
        if (!xid || !fl_display)
            return;
        // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
        constexpr long kFunctions = 1, kDecorations = 2;
        constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
        constexpr long kDecoBorder = 2, kDecoResize = 4, kDecoTitle = 8, kDecoMenu = 16, kDecoMinimize = 32,
                       kDecoMaximize = 64;
        long functions = kFuncMove;
        long decorations = kDecoBorder | kDecoTitle | kDecoMenu;
        if (!(m_flags & B_NOT_RESIZABLE)) {
            functions |= kFuncResize;
            decorations |= kDecoResize;
        }
        if (!(m_flags & B_NOT_MINIMIZABLE)) {
            functions |= kFuncMinimize;
            decorations |= kDecoMinimize;
        }
        if (!(m_flags & B_NOT_ZOOMABLE) && !(m_flags & B_NOT_RESIZABLE)) {
            functions |= kFuncMaximize;
            decorations |= kDecoMaximize;
        }
        if (!(m_flags & B_NOT_CLOSABLE))
            functions |= kFuncClose;
        long hints[5] = { kFunctions | kDecorations, functions, decorations, 0, 0 };
        Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(
            fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
        XFlush(fl_display);
    }

private:
    static void OnClose(Fl_Widget* widget, void*)
    {
        auto* self = static_cast<WindowWidget*>(widget);
        // The toolkit closes a window on Escape and on the close box; only
        // the close box of a closable window asks the window to quit.
        if (Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD)
            return;
        if (self->m_owner && !(self->m_flags & B_NOT_CLOSABLE))
            self->m_owner->PostMessage(B_QUIT_REQUESTED);
    }

    int Key(int event)
    {
        int key = Fl::event_key();
        if (key == FL_Enter || key == FL_KP_Enter) {
            if (Press(defaultWidget))
                return 1;
            return event == FL_SHORTCUT ? 1 : 0;
        }
        char character = 0;
        if (key == FL_Escape)
            character = B_ESCAPE;
        else if (Fl::event_length() == 1)
            character = Fl::event_text()[0];
        for (size_t index = 0; index < shortcuts.size(); ++index)
            if (character && shortcuts[index] == character && Press(shortcutWidgets[index]))
                return 1;
        if (key == FL_Escape)
            return 1;
        if (key == FL_Tab && (Fl::focus() == this || !Fl::focus()))
            return FocusFirst(Fl::event_state(FL_SHIFT) != 0);
        return 0;
    }

    bool Press(Fl_Widget* widget)
    {
        if (!m_owner || !widget || !widget->active_r())
            return false;
        BView* view = ViewPeer::ViewOf(widget);
        if (!view)
            return false;
        BMessage press(kit::kInvoke);
        m_owner->PostMessage(&press, view);
        return true;
    }

    // With no focus yet, Tab starts the navigation at the first (Shift+Tab:
    // the last) navigable widget.
    int FocusFirst(bool backwards)
    {
        for (int index = 0; index < children(); ++index) {
            Fl_Widget* widget = child(backwards ? children() - 1 - index : index);
            if (widget->visible_focus() && widget->visible() && widget->active() && widget->take_focus())
                return 1;
        }
        return 0;
    }

    void Dropped(const char* text, size_t length)
    {
        if (!m_owner)
            return;
        BMessage drop(B_SIMPLE_DATA);
        if (AddDroppedRefs(text, length, &drop) > 0)
            m_owner->PostMessage(&drop);
    }

    BWindow* m_owner;
    bool m_dialog;
    uint32 m_flags;
    std::string m_title;
    bool m_dropPending = false;
};

// ------------------------------------------------------------------ the peer

namespace {

// The toolkit hands a drop's release, and later its data, to the widget it
// last saw below the pointer. A file manager that holds a pointer grab
// during the drag gives the window an EnterNotify when it lets go, just
// before the drop, and that moves "below the pointer" to the widget there:
// a text field would insert the URIs. The release is taken for the window
// before any widget sees it, so every drop becomes the window's.
int DispatchEvent(int event, Fl_Window* window)
{
    if (event == FL_DND_RELEASE && dynamic_cast<WindowWidget*>(window) != nullptr)
        Fl::belowmouse(window);
    return Fl::handle_(event, window);
}

}

WindowPeer::WindowPeer(BWindow* owner, BRect frame, const char* title, window_type type, uint32 flags)
{
    // Under UiLock, like every peer: installed once, before any window shows.
    if (Fl::event_dispatch() == nullptr)
        Fl::event_dispatch(DispatchEvent);
    Fl_Group::current(nullptr);
    m_window = new WindowWidget(owner, draw::Pixels(frame.left), draw::Pixels(frame.top),
        draw::Span(frame.left, frame.right + 1), draw::Span(frame.top, frame.bottom + 1), title, type, flags);
    Fl_Group::current(nullptr);
}

WindowPeer::~WindowPeer()
{
    m_window->Forget();
    // After a lost connection nothing more is said to the display.
    if (display::IsAvailable())
        Fl::delete_widget(m_window);
}

void WindowPeer::Insert(ViewPeer* peer)
{
    Fl_Widget* widget = peer->Widget();
    if (!peer->IsBackground()) {
        m_window->add(widget);
        return;
    }
    int index = 0;
    while (index < m_window->children()) {
        BView* view = ViewPeer::ViewOf(m_window->child(index));
        ViewPeer* other = view ? ViewAccess::Peer(view) : nullptr;
        if (!other || !other->IsBackground())
            break;
        ++index;
    }
    m_window->insert(*widget, index);
}

void WindowPeer::Show()
{
    WindowWidget* window = m_window;
    display::RunOnDisplay([window] {
        bool firstShow = !window->shown();
        Fl_Window* parent = nullptr;
        if (window->IsDialog() && firstShow) {
            parent = dialog::Parent(window, [](Fl_Window* other) {
                auto* widget = dynamic_cast<WindowWidget*>(other);
                return widget && widget->Owner() && !widget->IsDialog();
            });
            dialog::Centre(window, parent);
        }
        window->show();
        window->ApplyHints();
        if (window->IsDialog() && firstShow)
            dialog::MarkAsDialog(window, parent);
    });
}

void WindowPeer::Hide()
{
    WindowWidget* window = m_window;
    display::RunOnDisplay([window] { window->hide(); });
}

bool WindowPeer::IsShown() const
{
    return m_window->shown() && m_window->visible();
}

void WindowPeer::SetTitle(const char* title)
{
    m_window->SetTitle(title);
}

BRect WindowPeer::Frame() const
{
    float left = draw::Points(m_window->x());
    float top = draw::Points(m_window->y());
    return BRect(left, top, draw::Points(m_window->x() + m_window->w()) - 1,
        draw::Points(m_window->y() + m_window->h()) - 1);
}

void WindowPeer::SetDefaultWidget(Fl_Widget* widget)
{
    if (m_window->defaultWidget)
        m_window->defaultWidget->redraw();
    m_window->defaultWidget = widget;
    if (widget)
        widget->redraw();
}

Fl_Widget* WindowPeer::DefaultWidget() const
{
    return m_window->defaultWidget;
}

void WindowPeer::SetShortcut(int32 index, char key, Fl_Widget* button)
{
    if (index < 0 || index >= int32(m_window->shortcuts.size()))
        return;
    m_window->shortcuts[size_t(index)] = key;
    m_window->shortcutWidgets[size_t(index)] = button;
}

Fl_Window* WindowPeer::Window() const
{
    return m_window;
}

// ---------------------------------------------------------------- the window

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
    for (BView* child : children)
        RemoveChild(child);
    for (BView* child : children)
        delete child;
    {
        UiLock lock;
        delete m_peer;
        m_peer = nullptr;
    }
    if (be_app)
        be_app->RemoveWindow(this);
}

void BWindow::Show()
{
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
    child->AttachTo(this);
    ViewAccess::CallAttached(child);
}

bool BWindow::RemoveChild(BView* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (!child || found == m_children.end())
        return false;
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
    if (row < 0 || row >= list->CountItems())
        return;
    if (extend && list->ListType() == B_MULTIPLE_SELECTION_LIST && list->IsItemSelected(row))
        list->Deselect(row);
    else
        list->Select(row, extend);
}

void ScrollListToRow(BListView* list, int32 row)
{
    float height = list->ItemHeight();
    BRect bounds = list->Bounds();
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
    if (count == 0)
        return;
    int32 current = list->CurrentSelection(0);
    int32 row = current < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(current + delta, int32(0), count - 1);
    list->Select(row);
    ScrollListToRow(list, row);
}

void Wheel(BView* view, BMessage* message)
{
    float delta = 0;
    message->FindFloat("delta", &delta);
    if (auto* bar = dynamic_cast<BScrollBar*>(view)) {
        bar->SetValue(bar->Value() + delta);
        return;
    }
    if (auto* list = dynamic_cast<BListView*>(view)) {
        BRect bounds = list->Bounds();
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
    if (BMenu* submenu = bar->SubmenuAt(field))
        item = index >= 0 ? submenu->ItemAt(index) : nullptr;
    else if (index < 0)
        item = bar->ItemAt(field);
    if (!item || !item->IsEnabled())
        return;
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
            bar->SetValue(value);
        }
        break;
    case kit::kInvoke:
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
