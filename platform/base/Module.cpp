#include "Module.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::mutex g_modulesMutex;
// Modules loaded so far, by file name; few, so a list will do.
std::vector<std::pair<std::string, void*>> g_modules;

// The folders the dynamic loader searches for the program's own libraries,
// its RUNPATH first, with $ORIGIN filled in. dlopen would search the RUNPATH
// of whichever object calls it, and a sanitizer or profiler that wraps
// dlopen is that object; so the path is asked for the program and walked here.
std::vector<std::string> ProgramLibraryPath()
{
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
        static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
    if (!info)
        return folders;
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info.get()) != 0)
        return folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        if (info->dls_serpath[i].dls_name && *info->dls_serpath[i].dls_name)
            folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    return folders;
}

std::string FindModuleFile(const char* fileName)
{
    if (std::strchr(fileName, '/'))
        return fileName;
    for (const std::string& folder : ProgramLibraryPath()) {
        std::string candidate = folder + "/" + fileName;
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    return {};
}

void* LoadedModule(const char* fileName)
{
    for (const auto& [name, handle] : g_modules) {
        if (name == fileName)
            return handle;
    }
    std::string path = FindModuleFile(fileName);
    if (path.empty()) {
        std::fprintf(stderr,
            "%s: cannot load the module %s: it is on none of the program's library folders\n",
            program_invocation_short_name, fileName);
        return nullptr;
    }
    // Every symbol is bound now, so that a module built against another
    // version of this program fails here, with a reason, and not at some
    // later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
        std::fprintf(
            stderr, "%s: the module %s has no entry %s\n", program_invocation_short_name, fileName, entry);
        return nullptr;
    }
    return address;
}
