#pragma once

// Replaces a file's whole content so that no reader and no crash ever sees a
// half-written file: the new bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the old one. Until Commit
// succeeds the old file stays byte for byte as it was, and a replacement
// that is abandoned or fails leaves no temporary file behind; a successful
// one also removes what replacements of the same file killed half-way left.
//
// A symbolic link at the path keeps pointing where it did: its target is
// replaced, or, for a dangling link, created in the folder it names. The new
// file keeps the old one's permission bits with reading and writing by its
// owner added, so its owner can always read it back; a file that did not
// exist is created with mode 0600. Nothing is created for a folder or other
// non-file at the path, a link loop or a missing folder: SetTo fails.
//
// Used by one thread at a time.

#include "SupportDefs.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class FileReplacer {
public:
    FileReplacer();
    /// The same as SetTo(path).
    explicit FileReplacer(const char* path);
    /// Abandons a replacement that was not committed.
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    /// Starts replacing the file at path (mapped as StorageDefs.h says):
    /// creates the empty temporary file. B_OK; B_BAD_VALUE for a null or empty
    /// path; B_ENTRY_NOT_FOUND for a missing folder (also one a dangling link
    /// names); B_IS_A_DIRECTORY; B_BAD_TYPE for anything but a regular file
    /// at the path; B_LINK_LIMIT for a link loop; B_PERMISSION_DENIED,
    /// B_READ_ONLY_DEVICE, ... A replacement begun before is abandoned.
    status_t SetTo(const char* path);
    status_t InitCheck() const;

    /// Appends bytes to the new content; size, or a negative status. After a
    /// failed write Commit fails too.
    ssize_t Write(const void* buffer, size_t size);
    /// Puts the new content in place of the old. B_OK once the new file is
    /// in place and its folder flushed; otherwise the status of the first
    /// failure, the old file untouched and the temporary file removed. The
    /// replacer is then unset.
    status_t Commit();
    /// Drops the new content: the temporary file is removed, the old file
    /// stays as it was.
    void Abandon();

private:
    status_t CreateTemporary(const std::string& target);
    status_t TakeOverAccess(const struct stat* old);

    int m_fd;
    int m_lockFd; // holds the temporary file locked while the replacement lasts
    status_t m_status;
    std::string m_target; // the file that is replaced, links resolved
    std::string m_temporary; // the temporary file beside it
};
