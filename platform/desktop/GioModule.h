#pragma once

// The desktop calls that stand on GIO. They live in a module of their own
// (GioLaunch.cpp, built as libdesktop-gio.so) that is loaded the first time
// one is needed, so a program that never launches a desktop entry or opens a
// document never maps GIO, GObject and GLib. Internal to platform/desktop.
// The calls behave as Desktop.h describes; the module makes no check that the
// caller has not already made (paths are non-empty, free of NULs, and name
// regular files where that matters).

#include "SupportDefs.h"

#include <cstddef>
#include <string>

namespace desktop {

/// What a desktop entry marked Hidden is taken for.
enum class HiddenEntry { IsDeleted, Launches };

struct GioCalls {
    /// Launches the desktop entry file at path, detached. B_BAD_TYPE when it
    /// is not a valid entry; B_NAME_NOT_FOUND when it is marked Hidden and
    /// hidden is HiddenEntry::IsDeleted; B_LAUNCH_FAILED when it cannot be
    /// started. *team gets the program's pid when team is not null and GIO
    /// spawned it. A non-empty activationToken goes to the program
    /// (ActivationToken.h). GIO asks for the session bus with no way to
    /// give up: the bus is reached first, waiting at most busWaitMs, and a
    /// bus that has not answered by then withdraws the launch
    /// (B_TIMED_OUT), so that it can never start later.
    status_t (*launchEntryFile)(const char* path, HiddenEntry hidden, const char* activationToken,
        int busWaitMs, team_id* team, std::string* reason);
    /// Opens path with the desktop's default handler for its type, handing
    /// it activationToken and waiting for the bus as launchEntryFile does.
    status_t (*openWithDefaultHandler)(
        const char* path, const char* activationToken, int busWaitMs, std::string* reason);
    /// Whether the size bytes at content are a desktop entry that the desktop
    /// can launch: an Application that is not Hidden.
    bool (*isLaunchableEntry)(const char* content, size_t size);
};

/// The module's calls, loading it on first use; nullptr when it cannot be
/// loaded (stderr says why).
const GioCalls* Gio();

}

/// The module's entry point, looked up by this name.
extern "C" const desktop::GioCalls desktop_gio_calls;
