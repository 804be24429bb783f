/*
 * Opens regular files and moves bytes through one descriptor that the object owns. Both SetTo
 * forms close the previous file, check their argument and leave the work to Open, whose result
 * becomes m_status. Open stores the descriptor only once every check has passed, so after a
 * failure m_fd is still -1 and Read, Write and GetSize answer B_NO_INIT. Reading and writing share
 * the descriptor's file position.
 */
#include "File.h"

#include "Entry.h"
#include "HomeLayout.h"
#include "StorageErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BFile::BFile()
    : m_fd(-1)
    , m_status(B_NO_INIT)
{
}

// The default constructor must run first: SetTo begins with Unset, which would otherwise close
// whatever number m_fd happened to hold.
BFile::BFile(const char* path, uint32 openMode)
    : BFile()
{
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
    : BFile()
{
    SetTo(ref, openMode);
}

BFile::~BFile()
{
    Unset();
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    // Runs before the argument is checked, so even a call with a bad path closes the file that was
    // open.
    Unset();
    if (path == nullptr || *path == '\0')
        return m_status = B_BAD_VALUE;
    std::string linuxPath = storage::LinuxPath(path);
    if (linuxPath.empty())
        return m_status = B_ENTRY_NOT_FOUND;
    return m_status = Open(linuxPath, openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    Unset();
    if (ref == nullptr || ref->path.empty())
        return m_status = B_BAD_VALUE;
    return m_status = Open(ref->path, openMode);
}

status_t BFile::Open(const std::string& linuxPath, uint32 openMode)
{
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (openMode & 0x3) {
    case B_READ_ONLY:
        flags |= O_RDONLY;
        break;
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        return B_BAD_VALUE;
    }
    if (openMode & B_CREATE_FILE) {
        flags |= O_CREAT;
        // B_FAIL_IF_EXISTS has an effect only together with B_CREATE_FILE.
        if (openMode & B_FAIL_IF_EXISTS)
            flags |= O_EXCL;
    }
    if (openMode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;

    // A FIFO at the path would block the open until its other end came, and
    // a device is no file: open without waiting, then take regular files
    // only. O_TRUNC does nothing to FIFOs and devices, so the check comes in
    // time.
    int fd;
    do
        fd = open(linuxPath.c_str(), flags | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return storage::StatusFromErrno(errno);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        // The status is taken before close, which may overwrite errno.
        status_t status = storage::StatusFromErrno(errno);
        close(fd);
        return status;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // Clears only the non-blocking flag that was added for the open; the others, such as O_APPEND,
    // stay set.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    return B_OK;
}

void BFile::Unset()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_status = B_NO_INIT;
}

status_t BFile::InitCheck() const
{
    return m_status;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (m_fd < 0)
        return B_NO_INIT;
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t count = read(m_fd, static_cast<char*>(buffer) + done, size - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // An error after some bytes were read returns the error alone. The count is lost,
            // though the file position has already moved past those bytes.
            return storage::StatusFromErrno(errno);
        }
        // End of file: the result is what was read so far, such as 30 when 100 were asked for and
        // 30 were left, then 0 on the next call.
        if (count == 0)
            break;
        done += size_t(count);
    }
    return ssize_t(done);
}

// Continues after partial writes, so the result is either the full size or an error, never a
// shorter count. On an error, part of the data may already be in the file.
ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (m_fd < 0)
        return B_NO_INIT;
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t count = write(m_fd, static_cast<const char*>(buffer) + done, size - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return storage::StatusFromErrno(errno);
        }
        done += size_t(count);
    }
    return ssize_t(done);
}

status_t BFile::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    if (m_fd < 0)
        return B_NO_INIT;
    struct stat info;
    // Asks the descriptor, so the answer follows the open file even if its path is renamed, and
    // the file position doesn't move.
    if (fstat(m_fd, &info) != 0)
        return storage::StatusFromErrno(errno);
    *size = info.st_size;
    return B_OK;
}
