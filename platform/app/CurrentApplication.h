#pragma once

// Reaching the application object from a thread that may outlive it. The
// display thread is never joined, so when it learns that the display has gone
// the application may be half destroyed, or gone, or a new one made: it must
// not read be_app on its own. be_app is set and cleared under one mutex, and
// PostToApplication posts under that same mutex, so the object it posts to is
// alive throughout. Nothing else is locked while that mutex is held, except
// the looper's queue mutex inside PostMessage.

#include "SupportDefs.h"

namespace appkit {

/// Posts a message with code what to be_app, if there is one; from any
/// thread. Whether it was posted.
bool PostToApplication(uint32 what);

}
