#include "WindowPeer.h"

#include "DialogPlacement.h"
#include "Display.h"
#include "Draw.h"
#include "View.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "WindowWidget.h"

#include <FL/Fl.H>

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
