/*
 * Keeps one process-wide flag that a failed start sets and nothing clears again.
 */
#include "StartOutcome.h"

#include <atomic>
#include <cerrno>

namespace appkit {

namespace {

    std::atomic<bool> g_startFailed = false;

}

void MarkStartFailed()
{
    g_startFailed = true;
}

bool StartFailed()
{
    return g_startFailed;
}

const char* ProgramName()
{
    return program_invocation_short_name;
}

}
