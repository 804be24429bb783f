/*
 * Counts the distinct pixel values in a rectangle of the root window, and polls that count around
 * two buttons until both exceed two.
 */
#include "ScreenPixels.h"

#include "Wait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace testsupport {

int ColoursIn(const ScreenRect& area)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    std::set<unsigned long> colours;
    // The area must lie wholly on the screen: otherwise the server answers BadMatch, and Xlib's
    // default error handler ends the process.
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, unsigned(area.width),
        unsigned(area.height), AllPlanes, ZPixmap);
    if (image) {
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x)
                colours.insert(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return int(colours.size());
}

bool WaitUntilWindowDrawn(std::chrono::milliseconds timeout)
{
    // A button's face, its frame and its label's text: more than two colours.
    auto drawn = [](Point button) { return ColoursIn({ button.x - 16, button.y - 5, 32, 10 }) > 2; };
    // A button at (85, 310) is sampled over x 69 to 100, y 305 to 314.
    return WaitUntil([&] { return drawn(kSave) && drawn(kCancel); }, timeout);
}

}
