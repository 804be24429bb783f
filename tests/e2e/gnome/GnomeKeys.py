#!/usr/bin/python3
# Presses keys on a GNOME desktop through mutter's RemoteDesktop interface,
# as a keyboard would: steps "+61" (press evdev code 61, F3), "-61"
# (release), "~500" (wait 500 ms). Prints the monotonic time (ns) at which
# mutter confirmed each press or release. Everything goes over one
# connection: a remote-desktop session ends with the connection that made it.
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
TIMEOUT_MS = 10000


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, arguments=None, reply=None):
        return bus.call_sync(SERVICE, path, interface, method, arguments,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)

    (session,) = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                      reply="(o)").unpack()
    call(session, SESSION, "Start")
    for step in sys.argv[1:]:
        if step.startswith("~"):
            time.sleep(int(step[1:]) / 1000)
            continue
        if step[:1] not in ("+", "-"):
            sys.exit("bad step " + step)
        call(session, SESSION, "NotifyKeyboardKeycode",
             GLib.Variant("(ub)", (int(step[1:]), step[0] == "+")))
        print(time.clock_gettime_ns(time.CLOCK_MONOTONIC), flush=True)
    call(session, SESSION, "Stop")


main()
