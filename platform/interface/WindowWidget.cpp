/*
 * Turns the toolkit's events for one top-level window into messages for its BWindow, which acts on
 * them in its own looper. Events enter through handle: keys go on to Key, and a drop comes in two
 * steps, a release that sets a flag and a paste that delivers the data. Whatever is not taken
 * falls through to Fl_Double_Window. Once Forget has cleared the owner, the paths that post do
 * nothing, so late events do no harm.
 */
#include "WindowWidget.h"

#include "AppDefs.h"
#include "DropDecoder.h"
#include "GraphicsDefs.h"
#include "KitMessages.h"
#include "Message.h"
#include "View.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

WindowWidget::WindowWidget(
    BWindow* owner, int x, int y, int w, int h, const char* title, window_type type, uint32 flags)
    : Fl_Double_Window(x, y, w, h)
    , m_owner(owner)
    , m_dialog(type == B_MODAL_WINDOW)
    , m_flags(flags)
    , m_title(title ? title : "")
{
    // The base constructor makes this group the current one; ending it keeps widgets made later
    // from being added by themselves, as WindowPeer::Insert places them.
    end();
    // The toolkit keeps this pointer and copies nothing, so the text must live in m_title.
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

void WindowWidget::SetTitle(const char* title)
{
    // Assigning can move the string's storage, so the label must be set again each time.
    m_title = title ? title : "";
    label(m_title.c_str());
}

int WindowWidget::handle(int event)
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
        // The flag tells a drop's paste from one of the clipboard; it is cleared at once, so the
        // next ordinary paste reaches the base class.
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

void WindowWidget::ApplyHints()
{
    // There is no X window until show() has run, so a call before that changes nothing.
    Window xid = fl_xid(this);
    if (!xid || !fl_display)
        return;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    constexpr long kFunctions = 1, kDecorations = 2;
    constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
    constexpr long kDecoBorder = 2, kDecoResize = 4, kDecoTitle = 8, kDecoMenu = 16, kDecoMinimize = 32,
                   kDecoMaximize = 64;
    // With B_NOT_RESIZABLE alone, functions come to 4 + 8 + 32 = 44 and decorations to 2 + 8 + 16
    // + 32 = 58: maximizing goes together with resizing.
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
    // Xlib takes format 32 data as an array of long, even where a long has 64 bits.
    long hints[5] = { kFunctions | kDecorations, functions, decorations, 0, 0 };
    Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(
        fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(fl_display);
}

// Replaces the toolkit's default callback, which would hide the window; here it stays up until the
// owner handles the message.
void WindowWidget::OnClose(Fl_Widget* widget, void*)
{
    auto* self = static_cast<WindowWidget*>(widget);
    // The toolkit closes a window on Escape and on the close box; only
    // the close box of a closable window asks the window to quit.
    if (Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD)
        return;
    if (self->m_owner && !(self->m_flags & B_NOT_CLOSABLE))
        self->m_owner->PostMessage(B_QUIT_REQUESTED);
}

int WindowWidget::Key(int event)
{
    int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter) {
        if (Press(defaultWidget))
            return 1;
        // Without a button to press, Enter is left to the base class as a key but swallowed as a
        // shortcut.
        return event == FL_SHORTCUT ? 1 : 0;
    }
    // Zero marks both an unset shortcut and a key without a single byte of text, so the loop must
    // not match it.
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

// Posts the press instead of running the button's action here; false lets Key try further.
bool WindowWidget::Press(Fl_Widget* widget)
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

int WindowWidget::FocusFirst(bool backwards)
{
    // Backwards, three children are tried as 2, 1, 0; one that refuses the focus is passed over.
    for (int index = 0; index < children(); ++index) {
        Fl_Widget* widget = child(backwards ? children() - 1 - index : index);
        if (widget->visible_focus() && widget->visible() && widget->active() && widget->take_focus())
            return 1;
    }
    return 0;
}

void WindowWidget::Dropped(const char* text, size_t length)
{
    if (!m_owner)
        return;
    BMessage drop(B_SIMPLE_DATA);
    if (AddDroppedRefs(text, length, &drop) > 0)
        m_owner->PostMessage(&drop);
}
