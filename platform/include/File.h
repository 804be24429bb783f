#pragma once

// A regular file opened for reading and/or writing. Only regular files open:
// a folder gives B_IS_A_DIRECTORY and a FIFO, device or socket B_BAD_TYPE,
// without waiting on it. The descriptor is close-on-exec, so a launched
// program never inherits it, and the destructor closes it.
//
// A BFile is used by one thread at a time.

#include "Statable.h"
#include "StorageDefs.h"
#include "SupportDefs.h"

#include <string>
#include <sys/types.h>

struct entry_ref;

class BFile : public BStatable {
public:
    /// An unopened file: InitCheck gives B_NO_INIT.
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    ~BFile() override;
    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;

    /// Opens the file at path (mapped as StorageDefs.h says) with openMode:
    /// B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, or-ed with B_CREATE_FILE
    /// (create a missing file, mode 0666 less the umask), B_FAIL_IF_EXISTS
    /// (with B_CREATE_FILE: only a new file), B_ERASE_FILE (empty it) and
    /// B_OPEN_AT_END (every write appends). A file opened before is closed
    /// first. B_OK, or B_BAD_VALUE, B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED,
    /// B_FILE_EXISTS, B_IS_A_DIRECTORY, B_BAD_TYPE, ...
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    /// Closes the file; InitCheck then gives B_NO_INIT.
    void Unset();
    status_t InitCheck() const;

    /// Reads up to size bytes at the current position; the count read (less
    /// only at the end of the file), or a negative status.
    ssize_t Read(void* buffer, size_t size);
    /// Writes size bytes at the current position (at the end with
    /// B_OPEN_AT_END); the count written, or a negative status when not all
    /// of it could be written (B_DEVICE_FULL, B_FILE_ERROR for a file that may
    /// not grow, B_IO_ERROR, ...).
    ssize_t Write(const void* buffer, size_t size);

    status_t GetSize(off_t* size) const override;

    /// The open descriptor (-1 when InitCheck is not B_OK), for platform code
    /// that reads a file in place, such as BAppFileInfo. It stays the file's.
    int FileDescriptor() const { return m_fd; }

private:
    status_t Open(const std::string& linuxPath, uint32 openMode);

    int m_fd;
    status_t m_status;
};
