/*
 * Keeps one pending token in a mutex-guarded slot, which taking empties, and pairs a token with
 * its variable names.
 */
#include "ActivationToken.h"

#include <mutex>

namespace desktop {

namespace {

    std::mutex g_tokenMutex;
    std::string g_token;

}

void SetActivationToken(std::string_view token)
{
    std::lock_guard guard(g_tokenMutex);
    g_token.assign(token);
}

std::string TakeActivationToken()
{
    std::lock_guard guard(g_tokenMutex);
    // Read and emptied under one lock, so two launches at once cannot both take it.
    return std::exchange(g_token, std::string());
}

std::vector<std::pair<std::string, std::string>> ActivationVariables(const std::string& token)
{
    if (token.empty())
        return {};
    // Wayland programs read the first, X11 programs the second.
    return { { "XDG_ACTIVATION_TOKEN", token }, { "DESKTOP_STARTUP_ID", token } };
}

}
