/*
 * Translates errno values into the kit's status codes with a single switch; several errors can
 * share one status, so the errno cannot be recovered from the result.
 */
#include "StorageErrors.h"

#include <cerrno>

namespace storage {

status_t StatusFromErrno(int error)
{
    switch (error) {
    case 0:
        return B_OK;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case EEXIST:
        return B_FILE_EXISTS;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case ENOSPC:
    case EDQUOT:
        return B_DEVICE_FULL;
    case EFBIG:
        return B_FILE_ERROR;
    case ENOMEM:
        return B_NO_MEMORY;
    case EIO:
        return B_IO_ERROR;
    case EBUSY:
    case ETXTBSY:
        return B_BUSY;
    case EINVAL:
    case ENAMETOOLONG:
    case EBADF:
        return B_BAD_VALUE;
    case ELOOP:
        return B_LINK_LIMIT;
    // open reports ENXIO for a socket, for example, so these two speak of the kind of file, not of
    // a failed transfer.
    case ENXIO:
    case ENODEV:
        return B_BAD_TYPE;
    default:
        return B_ERROR;
    }
}

}
