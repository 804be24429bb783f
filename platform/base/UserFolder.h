#pragma once

// The per-user folder of the running session where the platform keeps what
// lives as long as the session: the roster's sockets and start locks, and the
// record of where each known application's executable lies. It is
// $XDG_RUNTIME_DIR/app-roster, or, when that variable is unset,
// $XDG_CACHE_HOME/app-roster-HOST (~/.cache by default) in the user's own
// home, never in a folder that others can write to. The folder is refused, and nothing is
// kept or found there, unless it is a real folder (not a link) owned by this
// user with mode 0700. Any thread.

#include <optional>
#include <string>

namespace base {

/// The checked per-user folder, created 0700 when missing; nullopt when it is
/// refused (the reason is printed on stderr once per folder).
std::optional<std::string> UserFolder();

/// The stem of the files kept for canonicalSignature in the user folder:
/// a name without slashes, unique per signature, short enough for a socket
/// path.
std::string SignatureFileStem(const std::string& canonicalSignature);

/// Prints message on stderr the first time it is given, never again.
void ReportOnce(const std::string& message);

}
