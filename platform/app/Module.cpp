#include "Module.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex g_modulesMutex;
// Modules loaded so far, by file name; few, so a list will do.
std::vector<std::pair<std::string, void*>> g_modules;

void* LoadedModule(const char* fileName)
{
    for (const auto& [name, handle] : g_modules) {
        if (name == fileName)
            return handle;
    }
    // Every symbol is bound now, so that a module built against another
    // version of this program fails here, with a reason, and not at some
    // later call.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        std::fprintf(stderr, "%s: cannot load the module %s: %s\n", program_invocation_short_name, fileName,
            reason ? reason : "unknown error");
        return nullptr;
    }
    g_modules.emplace_back(fileName, handle);
    return handle;
}

}

void* find_module_entry(const char* fileName, const char* entry)
{
    if (!fileName || !entry)
        return nullptr;
    std::lock_guard guard(g_modulesMutex);
    void* handle = LoadedModule(fileName);
    if (!handle)
        return nullptr;
    dlerror();
    void* address = dlsym(handle, entry);
    if (!address) {
        std::fprintf(stderr, "%s: the module %s has no entry %s\n", program_invocation_short_name, fileName, entry);
        return nullptr;
    }
    return address;
}
