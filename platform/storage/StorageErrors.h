#pragma once

// The storage kit's status for an errno value. Internal to platform/.

#include "SupportDefs.h"

namespace storage {

/// B_ENTRY_NOT_FOUND for ENOENT, B_PERMISSION_DENIED for EACCES, and so on;
/// B_ERROR for a value without a closer status.
status_t StatusFromErrno(int error);

}
