#pragma once

// Finds the file of a desktop entry by its id, as the XDG desktop-entry rules
// do: the folders "applications" under $XDG_DATA_HOME (default
// ~/.local/share) and then under each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), the first hit winning. Inside a folder, the
// id "vendor-name" also names vendor/name.desktop. The environment is read at
// every call, so an entry written a moment ago, or under a home changed since,
// is found at once. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace desktop {

/// The folders searched, in order of precedence.
std::vector<std::string> ApplicationFolders();

/// The path of the entry whose id is id + ".desktop", or nullopt. An id
/// holding '/' or a NUL, or empty, names no entry.
std::optional<std::string> FindDesktopEntry(const std::string& id);

}
