#pragma once

// The rule between a desktop entry's id and its file, both ways, as the XDG
// desktop-entry rules give it; nothing else in the tree spells it. The
// folders are "applications" under $XDG_DATA_HOME (default ~/.local/share)
// and then under each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
// the first hit winning. Inside a folder, the id "vendor-name" also names
// vendor/name.desktop. The environment is read at every call, so an entry
// written a moment ago, or under a home changed since, is found at once. Any
// thread.

#include <optional>
#include <string>
#include <vector>

namespace desktop {

/// The folders searched, in order of precedence.
std::vector<std::string> ApplicationFolders();

/// The path of the entry whose id is id + ".desktop", or nullopt. An id
/// holding '/' or a NUL, or empty, names no entry.
std::optional<std::string> FindDesktopEntry(const std::string& id);

/// The desktop-file id of the file at path ("vendor-tool.desktop" for
/// vendor/tool.desktop): its path below the first applications folder that
/// holds it, links resolved on both sides, with '/' turned into '-'.
/// nullopt when no applications folder holds it (or it does not exist).
std::optional<std::string> DesktopFileId(const std::string& path);

}
