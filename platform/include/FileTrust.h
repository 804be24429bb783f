#pragma once

// Whether a file that decides what runs (the settings file) is the user's
// own, checked as ssh checks its files: the file must belong to the user
// (or to root), a link on the way to it must not belong to anyone else, and
// the folder that holds it must belong to the user and be writable by nobody
// else. Anything else could have been planted by another user. Also what
// keeps a safe replace (FileReplacer.h) from putting a new file at a path,
// so that the user is told what "Save" can do before it is tried.
//
// Any thread; each call looks at the file system afresh.

#include "File.h"

#include <string>

/// Why the file at path (mapped as StorageDefs.h says) may not be taken as
/// the user's own: one sentence that names the path, its owner or mode and
/// what to do. "" when nothing stands in the way, also when nothing stands
/// at the path.
std::string ownership_problem(const char* path);

/// The same for the file that file has open at path: who owns what was
/// opened, so that a swap after the check finds nothing.
std::string ownership_problem(const BFile& file, const char* path);

/// Why a FileReplacer could not put a new file at path, and what would let
/// it: one sentence, or "" when it could (which does not promise that the
/// write itself will succeed).
std::string replace_obstacle(const char* path);
