#pragma once

// The per-user folder of the running session where the platform keeps what
// lives as long as the session: the roster's sockets and start locks, and the
// record of where each known application's executable lies. It is
// $XDG_RUNTIME_DIR/app-roster, or, when that variable is unset,
// $XDG_CACHE_HOME/app-roster-HOST (~/.cache by default) in the user's own
// home, never in a folder that others can write to (the cache folder must be
// the user's, or root's, not a link of anyone else's, and writable by nobody
// else unless sticky). The folder is refused, and nothing is kept or found
// there, unless it is a real folder (not a link) owned by this user with mode
// 0700. It is opened once (O_DIRECTORY | O_NOFOLLOW) and the path given out
// reaches it through that descriptor, so that a folder swapped in at the
// same path after the check is never used. Any thread.

#include <optional>
#include <string>
#include <sys/types.h>

namespace base {

/// The checked per-user folder, created 0700 when missing, as a path through
/// its open descriptor (/proc/self/fd/N); nullopt when it is refused (the
/// reason, and what to do, is printed on stderr once per folder).
std::optional<std::string> UserFolder();

/// path with a leading per-user folder's descriptor path turned back into
/// the folder's own path, for messages to the user; other paths unchanged.
std::string ShownPath(const std::string& path);

/// The stem of the files kept for canonicalSignature in the user folder:
/// a name without slashes, unique per signature, short enough for a socket
/// path.
std::string SignatureFileStem(const std::string& canonicalSignature);

/// Whether group is the user's own private group (its primary group, named
/// after the user, with no other listed member): its write access is the
/// user's alone.
bool GroupIsUsersOwn(gid_t group);

/// Prints message on stderr the first time it is given, never again.
void ReportOnce(const std::string& message);

}
