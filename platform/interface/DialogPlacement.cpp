#include "DialogPlacement.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace dialog {

Fl_Window* Parent(const Fl_Window* dialog, const std::function<bool(Fl_Window*)>& isOrdinary)
{
    // The toolkit lists shown windows with the one that had the last event
    // first.
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (window != dialog && window->visible() && isOrdinary(window))
            return window;
    }
    return nullptr;
}

void Centre(Fl_Window* dialog, const Fl_Window* parent)
{
    if (!parent)
        return;
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    Fl::screen_work_area(
        areaX, areaY, areaW, areaH, Fl::screen_num(parent->x(), parent->y(), parent->w(), parent->h()));
    int x = parent->x() + (parent->w() - dialog->w()) / 2;
    int y = parent->y() + (parent->h() - dialog->h()) / 2;
    // Never partly off the screen, and the title bar never above it.
    x = std::max(areaX, std::min(x, areaX + areaW - dialog->w()));
    y = std::max(areaY, std::min(y, areaY + areaH - dialog->h()));
    dialog->position(x, y);
}

void MarkAsDialog(Fl_Window* dialog, Fl_Window* parent)
{
    Window xid = fl_xid(dialog);
    if (!xid || !fl_display)
        return;
    Atom windowType = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
    Atom modal = XInternAtom(fl_display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(fl_display, xid, windowType, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&dialogType), 1);
    if (parent && fl_xid(parent))
        XSetTransientForHint(fl_display, xid, fl_xid(parent));
    // These requests leave in the same flush as the toolkit's map request,
    // so a window manager reads them when it takes the window on. One that
    // took it on already changes its state only when asked by a message.
    XChangeProperty(
        fl_display, xid, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&modal), 1);
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = xid;
    message.xclient.message_type = state;
    message.xclient.format = 32;
    constexpr long kAdd = 1, kSourceApplication = 1;
    message.xclient.data.l[0] = kAdd;
    message.xclient.data.l[1] = long(modal);
    message.xclient.data.l[3] = kSourceApplication;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(fl_display);
}

}
