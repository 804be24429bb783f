#pragma once

// The desktop services that the roster and the messenger stand on: starting
// executables detached, launching desktop entries, and opening files as a
// double-click would. Internal to platform/.
//
// Every program started here runs detached from this process: a session of
// its own, an empty signal mask and default dispositions, standard input from
// /dev/null, none of this process's descriptors, reaped when it ends, and the
// user's environment without the variables that describe this process's own
// launch (GIO_LAUNCHED_DESKTOP_FILE, GIO_LAUNCHED_DESKTOP_FILE_PID,
// DESKTOP_STARTUP_ID), beginning in the user's home folder (unless its entry
// names a Path). Nothing passes through a shell.
//
// Each call may be made from any thread and returns once the program has
// been executed or the launch has failed; it never waits for the program.
// What goes through GIO (desktop entries, default handlers) may wait on the
// session bus: it keeps its caller at most kHoldLimit and may then go on in
// the background, returning B_OK (BoundedCall.h). A call that fails records
// why as the caller's launch error (LaunchError.h).

#include "SupportDefs.h"

#include <string>
#include <vector>

namespace desktop {

/// Starts the executable file at path with arguments (argv[1...]); B_OK once
/// the program has been executed, with its pid in *team when team is not
/// null; B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED or B_LAUNCH_FAILED otherwise
/// (team untouched), with the system's reason as the launch error.
/// B_BAD_VALUE when path or an argument holds a NUL, which would cut it
/// short.
status_t SpawnDetached(
    const std::string& path, const std::vector<std::string>& arguments = {}, team_id* team = nullptr);

/// Launches the desktop entry "id.desktop" found in the XDG data folders
/// ($XDG_DATA_HOME/applications first) through GIO. B_NAME_NOT_FOUND when
/// there is no such entry (or it is marked Hidden, that is deleted),
/// B_LAUNCH_FAILED when it cannot be started (not a valid entry, program
/// missing).
status_t LaunchDesktopEntry(const std::string& id);

/// Launches the file at path: a .desktop file through GIO (even when it is
/// marked executable), another executable regular file with SpawnDetached;
/// anything else (a folder, a document, an invalid .desktop file) is
/// B_BAD_TYPE, a missing file B_ENTRY_NOT_FOUND, an empty path B_BAD_VALUE.
/// A desktop entry outside the applications folders that is not executable
/// is not trusted yet: B_NOT_ALLOWED, and the launch error says how to
/// trust it. *team gets the program's pid when it is known.
status_t LaunchFile(const std::string& path, team_id* team = nullptr);

/// Opens path with the desktop's default handler: a folder in the file
/// manager, a document in its default application, as mimeapps.list names
/// them. B_NAME_NOT_FOUND when the file's type has no handler,
/// B_ENTRY_NOT_FOUND when there is no file, B_LAUNCH_FAILED when the handler
/// cannot be started. A program whose start on this thread just failed for
/// a passing reason (busy, no process to spare) is not opened:
/// B_LAUNCH_FAILED, the launch error kept; nor is an untrusted desktop
/// entry (B_NOT_ALLOWED, as LaunchFile).
status_t OpenWithDefaultHandler(const std::string& path);

/// Whether content is a desktop entry that the desktop can launch: an
/// Application that has not been hidden (a hidden entry counts as deleted).
bool IsLaunchableDesktopEntry(const std::string& content);

}
