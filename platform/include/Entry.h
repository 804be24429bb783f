#pragma once

// Entries in the file system: entry_ref names one by its absolute Linux path,
// BEntry looks at what is there. Paths given to the storage kit may use the
// platform's home layout (see "/boot/home" in StorageDefs.h); refs always hold
// the mapped Linux path.

#include "StorageDefs.h"
#include "SupportDefs.h"

#include <string>

class BPath;

struct entry_ref {
    entry_ref() = default;
    explicit entry_ref(std::string absolutePath)
        : path(std::move(absolutePath))
    {
    }

    bool operator==(const entry_ref&) const = default;

    std::string path; // absolute Linux path; empty for an unset ref
};

/// Sets ref to the entry at path (absolute or relative to the working folder,
/// mapped as StorageDefs.h says). B_OK when the entry's folder exists, even
/// when the entry itself does not; B_BAD_VALUE for a null or empty path;
/// B_ENTRY_NOT_FOUND when the folder is missing, B_NOT_A_DIRECTORY when it is
/// a file. A link at path is not followed: the ref names the link. On failure
/// ref is left as it was.
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
public:
    BEntry();
    /// traverse: whether a symbolic link at path is followed to its target
    /// (and a link there to its target in turn); a dangling link leads to
    /// its missing target, a loop of links gives B_BAD_VALUE. Links in the
    /// folders above are never resolved.
    explicit BEntry(const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    /// B_OK once the entry names a path; B_NO_INIT or the reason otherwise.
    status_t InitCheck() const;
    /// Whether anything at all (a file, a folder, a link, even a dangling one
    /// when not traversing) stands at the entry's path.
    bool Exists() const;
    /// The entry's full path.
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;

private:
    std::string m_path;
    status_t m_status;
};
