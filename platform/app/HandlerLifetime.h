#pragma once

// One process-wide mutex under which handler tokens expire. A messenger holds
// it while it turns a token into a post, so the looper it posts to cannot be
// destroyed in between. Nothing else is ever locked while it is held, except
// a looper's queue mutex inside PostMessage.

#include <mutex>

namespace appkit {

std::mutex& HandlerLifetimeMutex();

}
