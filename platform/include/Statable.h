#pragma once

// What a node in the file system can tell about itself. BFile is one.

#include "SupportDefs.h"

#include <sys/types.h>

class BStatable {
public:
    virtual ~BStatable() = default;

    /// The node's size in bytes. B_NO_INIT when the object names no node.
    virtual status_t GetSize(off_t* size) const = 0;
};
