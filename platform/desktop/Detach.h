#pragma once

// The steps that detach a program we start from this process, in GIO's child
// setup (SpawnDetached has posix_spawn take them), and the environment both
// give the program. The Child* calls run in a forked child of a threaded
// process, between fork and exec, so they use async-signal-safe system calls
// only: no allocation, no locks, no stdio.

#include <string>
#include <vector>

namespace desktop {

/// The variables that describe this process's own launch; a program we start
/// is a launch of its own and must not inherit them.
inline constexpr const char* kLaunchVariables[] = {
    "GIO_LAUNCHED_DESKTOP_FILE",
    "GIO_LAUNCHED_DESKTOP_FILE_PID",
    "DESKTOP_STARTUP_ID",
    "XDG_ACTIVATION_TOKEN",
};

/// The value DBUS_SESSION_BUS_ADDRESS holds when this process found no
/// session bus at start: an address nothing can connect to, so that GIO
/// starts no bus of its own (one that would outlive us). A program we start
/// gets the variable unset, as we found it.
inline constexpr const char* kNoSessionBus = "disabled:";

/// Whether entry ("NAME=value") is DBUS_SESSION_BUS_ADDRESS=kNoSessionBus.
bool IsNoSessionBusEntry(const char* entry);

/// The process's environment ("NAME=value" strings) without kLaunchVariables
/// and without the no-bus address.
std::vector<std::string> LaunchEnvironment();

/// The folder a program we start begins in, as desktop launchers start
/// them: the user's home ($HOME, else the password database's), or "" when
/// there is none.
std::string LaunchFolder();
/// Changes the child's working folder to folder (not empty); false when it
/// cannot, and the child then stays where it is.
bool ChildEnterFolder(const char* folder);

/// Every signal's disposition back to the default, then an empty mask (in
/// that order, so that no handler of ours can run in the child).
void ChildResetSignals();
/// Makes the child the leader of a session of its own; false on failure.
bool ChildNewSession();
/// Standard input from /dev/null; false when /dev/null cannot be opened.
bool ChildStdinFromDevNull();
/// Marks every descriptor from first up close-on-exec, libraries' ones
/// included (those may lack it), for a child setup that runs while its
/// spawner still needs a descriptor of its own. highestToTry bounds the
/// fallback loop where the kernel has no close_range; compute it before
/// forking.
void ChildCloseOnExecFrom(int first, int highestToTry);
/// The bound for the fallback loop above.
int HighestDescriptorBound();

}
