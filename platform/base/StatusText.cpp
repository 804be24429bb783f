#include "SupportDefs.h"

#include <cerrno>
#include <cstring>

namespace {

// The errno value whose text says best what a status means; 0 where none does.
int ErrnoOf(status_t status)
{
    switch (status) {
    case B_NO_MEMORY:
        return ENOMEM;
    case B_IO_ERROR:
        return EIO;
    case B_PERMISSION_DENIED:
        return EACCES;
    case B_BAD_VALUE:
        return EINVAL;
    case B_TIMED_OUT:
        return ETIMEDOUT;
    case B_BUSY:
        return EBUSY;
    case B_NOT_ALLOWED:
        return EPERM;
    case B_ENTRY_NOT_FOUND:
        return ENOENT;
    case B_FILE_EXISTS:
        return EEXIST;
    case B_IS_A_DIRECTORY:
        return EISDIR;
    case B_NOT_A_DIRECTORY:
        return ENOTDIR;
    case B_DEVICE_FULL:
        return ENOSPC;
    case B_FILE_ERROR:
        return EFBIG;
    case B_LINK_LIMIT:
        return ELOOP;
    case B_READ_ONLY_DEVICE:
        return EROFS;
    default:
        return 0;
    }
}

}

const char* StatusText(status_t status)
{
    if (status == B_OK)
        return "Success";
    // The storage kit's word for a FIFO, device or socket where a file was wanted.
    if (status == B_BAD_TYPE)
        return "Not a regular file";
    if (status == B_NO_INIT)
        return "Not initialised";
    int error = ErrnoOf(status);
    // strerror's text for a valid errno value is static and never changes.
    return error != 0 ? strerror(error) : "Unknown error";
}
