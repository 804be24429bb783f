/* A window that holds the keyboard focus and records every key it is given:
 * one line "press NAME TIME" or "release NAME TIME" per key event (the
 * keysym's name, the server's time in milliseconds), appended to the file
 * named by WITNESS_LOG after a first line "ready" once it has the focus.
 *   keywitness          take the input focus
 *   keywitness grab     also grab the whole keyboard, as a menu or a screen
 *                       locker does
 * It runs until it is killed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv)
{
    int grab = argc > 1 && strcmp(argv[1], "grab") == 0;
    const char* path = getenv("WITNESS_LOG");
    if (!path)
        return 1;
    FILE* log = fopen(path, "a");
    if (!log)
        return 1;
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    if (grab) {
        /* The grab fails while another client holds one; keep asking for a while. */
        int status = GrabNotViewable;
        for (int tries = 0; tries < 100 && status != GrabSuccess; ++tries) {
            status = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (status != GrabSuccess)
                nanosleep(&(struct timespec) { 0, 10000000 }, NULL);
        }
        if (status != GrabSuccess)
            return 1;
    }
    XSync(display, False);
    fprintf(log, "ready\n");
    fflush(log);
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            fprintf(log, "%s %s %lu\n", event.type == KeyPress ? "press" : "release",
                name ? name : "NoSymbol", (unsigned long)event.xkey.time);
            fflush(log);
        }
    }
}
