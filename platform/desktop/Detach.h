#pragma once

// The steps that detach a program we start from this process, shared by our
// own fork (SpawnDetached) and GIO's child setup. The Child* calls run in a
// forked child of a threaded process, between fork and exec, so they use
// async-signal-safe system calls only: no allocation, no locks, no stdio.

#include <string>
#include <vector>

namespace desktop {

/// The variables that describe this process's own launch; a program we start
/// is a launch of its own and must not inherit them.
inline constexpr const char* kLaunchVariables[] = {
    "GIO_LAUNCHED_DESKTOP_FILE",
    "GIO_LAUNCHED_DESKTOP_FILE_PID",
    "DESKTOP_STARTUP_ID",
};

/// The process's environment ("NAME=value" strings) without kLaunchVariables.
std::vector<std::string> LaunchEnvironment();

/// Every signal's disposition back to the default, then an empty mask (in
/// that order, so that no handler of ours can run in the child).
void ChildResetSignals();
/// Makes the child the leader of a session of its own; false on failure.
bool ChildNewSession();
/// Standard input from /dev/null; false when /dev/null cannot be opened.
bool ChildStdinFromDevNull();
/// Closes every descriptor from first up, libraries' ones included (those
/// may lack close-on-exec). highestToTry bounds the fallback loop where the
/// kernel has no close_range; compute it before forking.
void ChildCloseDescriptorsFrom(int first, int highestToTry);
/// Like ChildCloseDescriptorsFrom, but marks them close-on-exec, for a
/// child setup that runs while its spawner still needs a descriptor of its own.
void ChildCloseOnExecFrom(int first, int highestToTry);
/// The bound for the fallback loops above.
int HighestDescriptorBound();

}
