/*
 * Plays the source in one XDND drop on an X connection of its own, and builds the file URIs such a
 * drop carries. XdndDrop checks the target for XdndAware, takes the selection, sends enter and
 * position, then runs an event loop. There the target's first status leads to drop or leave,
 * requests for the selection are answered whenever they come, and XdndFinished or the deadline
 * ends the wait. What happened gathers in one XdndOutcome, whose flags stay set as far as the drop
 * got, even when error is filled.
 */
#include "XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace testsupport {
namespace {

    // Atoms of one drop, type being the offered MIME type. XdndDrop fills them by position, so the
    // order here must match the order there.
    struct Atoms {
        Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, type;
    };

    Atom Intern(Display* display, const char* name)
    {
        return XInternAtom(display, name, False);
    }

    // Sends a client message of five 32-bit values. With NoEventMask the server delivers it to the
    // client that created target, whatever events that client selected.
    void SendClient(Display* display, Window target, Atom messageType, const long (&data)[5])
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = messageType;
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }

    // Answers a request for the selection with the data, or refuses it.
    void AnswerRequest(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
        const std::string& data, XdndOutcome& outcome)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor it was refused; it stays so unless the data is stored below.
        reply.xselection.property = None;
        char* name = XGetAtomName(display, request.target);
        outcome.requestedType = name ? name : "";
        if (name)
            XFree(name);
        // Only the offered type is served, so a request for TARGETS, say, is refused.
        if (request.target == atoms.type && request.property != None) {
            // The property must be in place before the notify goes out, since the requestor reads
            // it on that event.
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            reply.xselection.property = request.property;
            outcome.delivered = true;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

}

XdndOutcome XdndDrop(const std::string& displayName, unsigned long windowId, int rootX, int rootY,
    const std::string& type, const std::string& data, std::chrono::milliseconds timeout)
{
    XdndOutcome outcome;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        outcome.error = "cannot open display " + displayName;
        return outcome;
    }
    Window target = Window(windowId);
    Atoms atoms { Intern(display, "XdndAware"), Intern(display, "XdndEnter"), Intern(display, "XdndPosition"),
        Intern(display, "XdndStatus"), Intern(display, "XdndLeave"), Intern(display, "XdndDrop"),
        Intern(display, "XdndFinished"), Intern(display, "XdndSelection"), Intern(display, "XdndActionCopy"),
        Intern(display, type.c_str()) };

    Atom actualType;
    int actualFormat;
    unsigned long count, remaining;
    unsigned char* property = nullptr;
    // A missing property still returns Success, with a count of 0, so both are checked.
    if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, AnyPropertyType, &actualType,
            &actualFormat, &count, &remaining, &property)
            != Success
        || count == 0) {
        if (property)
            XFree(property);
        XCloseDisplay(display);
        outcome.error = "the window does not carry XdndAware";
        return outcome;
    }
    // Xlib hands out 32-bit items as longs, hence the cast. The lower version wins: a target at 4
    // gets 4, one at 6 gets 5.
    long version = std::min<long>(5, long(*reinterpret_cast<unsigned long*>(property)));
    XFree(property);

    // Never mapped: it only owns the selection and names the source in the messages.
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the enter message, so that a target asking for the data early finds an owner.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // The version sits in the top byte: 5 becomes 0x05000000. The low bit stays 0, as the one type
    // fits in the three slots that follow.
    SendClient(display, target, atoms.enter, { long(source), version << 24, long(atoms.type), 0, 0 });
    // x goes in the high half and y in the low: (100, 200) packs to 6553800. The mask keeps a
    // negative y from overwriting x.
    SendClient(display, target, atoms.position,
        { long(source), 0, long((rootX << 16) | (rootY & 0xffff)), CurrentTime, long(atoms.actionCopy) });

    enum class Stage { WaitStatus, WaitFinished } stage = Stage::WaitStatus;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !outcome.finished) {
        // XPending also counts events Xlib has already read, which poll on the socket would miss.
        // The 20 ms limit brings the loop back to its deadline.
        if (!XPending(display)) {
            pollfd fd { ConnectionNumber(display), POLLIN, 0 };
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            AnswerRequest(display, event.xselectionrequest, atoms, data, outcome);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status
            && stage == Stage::WaitStatus) {
            // Bit 0 is the target's yes. Only the first status gets here, because the stage then
            // moves on, so drop is sent once.
            outcome.accepted = (event.xclient.data.l[1] & 1) != 0;
            if (!outcome.accepted) {
                SendClient(display, target, atoms.leave, { long(source), 0, 0, 0, 0 });
                outcome.error = "the target refused the drop";
                break;
            }
            SendClient(display, target, atoms.drop, { long(source), 0, CurrentTime, 0, 0 });
            stage = Stage::WaitFinished;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            outcome.finished = true;
        }
    }
    if (outcome.error.empty() && !outcome.finished)
        outcome.error = stage == Stage::WaitStatus ? "the target never answered XdndPosition"
                                                   : "the target never finished the drop";
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return outcome;
}

std::string FileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that bytes from 0x80 up give valid indexes into hex.
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::strchr("-._~/", c);
        // strchr also matches the terminating NUL, so a zero byte would count as plain without
        // this test.
        if (plain && c != 0) {
            uri += char(c);
        } else {
            uri += '%';
            // A space (0x20) becomes %20, and the byte 0xE9 becomes %E9.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}
