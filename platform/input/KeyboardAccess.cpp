#include "KeyboardAccess.h"

#include "KeyboardChoice.h"
#include "PortalKeyboard.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace input {

namespace {

    // XInput 2's raw key events are what the X backend reads.
    std::optional<std::string> XDisplayUnreadable()
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !name[0])
            return std::string("no display to read the keyboard from: DISPLAY is not set");
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return "cannot open display \"" + std::string(name) + "\"";
        int opcode = 0;
        int event = 0;
        int error = 0;
        bool hasInput = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
        XCloseDisplay(display);
        if (!hasInput)
            return "display \"" + std::string(name) + "\" has no XInput extension to read the keyboard with";
        return std::nullopt;
    }

}

std::optional<std::string> KeyboardUnreadable()
{
    std::optional<std::string> problem = XDisplayUnreadable();
    if (!problem)
        return std::nullopt;
    // A Wayland session's portal gives the keys without an X display. It is
    // asked only here, where the X display failed, so that a start on X
    // costs no look at the session bus.
    KeyboardProbes probes;
    probes.portalOffered = [] { return PortalKeyboard::IsOffered(); };
    if (ChooseKeyboard(CurrentSessionFacts(), probes).kind == KeyboardKind::Portal)
        return std::nullopt;
    return problem;
}

}
