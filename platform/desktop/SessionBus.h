#pragma once

// The session bus that GIO will use, settled before any thread reads the
// environment. With no session bus named in the environment and none at
// $XDG_RUNTIME_DIR/bus, GIO starts one for the X display (dbus-launch) at
// its first launch, and that bus outlives us; an address nothing connects
// to (kNoSessionBus, Detach.h) keeps it from doing so. Internal to
// platform/; call from the main thread before any other thread starts.

namespace desktop {

/// Names kNoSessionBus as the session bus where no bus can be found; drops
/// a kNoSessionBus that a parent passed on, which says nothing of a bus
/// that may be there now.
void SettleSessionBusAddress();

}
