#pragma once

// A path in the file system as text. Paths given to SetTo may use the
// platform's home layout (StorageDefs.h) and may be relative to the working
// folder; Path() is always the full, mapped Linux path. Paths are byte
// strings: spaces, newlines and bytes that are not UTF-8 are kept.

#include "SupportDefs.h"

#include <string>

class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    /// The same as SetTo(path, leaf).
    BPath(const char* path, const char* leaf = nullptr);
    BPath(const entry_ref* ref);
    BPath(const BEntry* entry);

    /// path, with leaf appended when leaf is given, made absolute and mapped.
    /// B_BAD_VALUE for a null or empty path or an absolute leaf. The entry
    /// need not exist.
    status_t SetTo(const char* path, const char* leaf = nullptr);
    /// The ref's path as it stands (a ref holds a Linux path already).
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    /// Appends a relative path below the current one.
    status_t Append(const char* path);
    void Unset();

    /// B_OK once a path is set, B_NO_INIT before, or the reason SetTo failed.
    status_t InitCheck() const;
    /// The full path; null when no path is set.
    const char* Path() const;
    /// The last component of the path ("" for "/"); null when no path is set.
    const char* Leaf() const;

private:
    std::string m_path;
    status_t m_status;
};
