#include "UserFolder.h"

#include <SupportDefs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace base {

namespace {

    std::optional<std::string> HomeFolder()
    {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/')
            return std::string(home);
        passwd entry {};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            return std::string(found->pw_dir);
        return std::nullopt;
    }

    // The folder without a login session: in the user's own cache folder,
    // which nobody else can write to, unlike the temporary folder. A home
    // may be shared between machines, and a socket left there by another
    // machine would look stale here, so the folder is this machine's own.
    std::optional<std::string> FallbackFolderPath(std::string* problem)
    {
        std::string cache;
        const char* configured = std::getenv("XDG_CACHE_HOME");
        if (configured && configured[0] == '/') {
            cache = configured;
        } else if (std::optional<std::string> home = HomeFolder()) {
            cache = *home + "/.cache";
        } else {
            *problem = "XDG_RUNTIME_DIR and HOME are both unset";
            return std::nullopt;
        }
        if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
            *problem = "cannot create " + cache + ": " + std::strerror(errno);
            return std::nullopt;
        }
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
            std::snprintf(host, sizeof host, "localhost");
        std::string name = host;
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        return cache + "/app-roster-" + name;
    }

    std::optional<std::string> FolderPath(std::string* problem)
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/')
            return std::string(runtime) + "/app-roster";
        return FallbackFolderPath(problem);
    }

}

void ReportOnce(const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard guard(mutex);
    if (reported.insert(message).second)
        std::fprintf(stderr, "%s\n", message.c_str());
}

std::optional<std::string> UserFolder()
{
    std::string unplaced;
    std::optional<std::string> place = FolderPath(&unplaced);
    if (!place) {
        ReportOnce(
            "roster: no folder for the roster: " + unplaced + "; no application is registered or found");
        return std::nullopt;
    }
    const std::string& path = *place;
    if (mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the mode must be exactly 0700.
        chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        ReportOnce("roster: cannot create " + path + ": " + std::strerror(errno)
            + "; no application is registered or found");
        return std::nullopt;
    }

    struct stat info;
    std::string problem;
    if (lstat(path.c_str(), &info) != 0)
        problem = std::strerror(errno);
    else if (S_ISLNK(info.st_mode))
        problem = "it is a symbolic link";
    else if (!S_ISDIR(info.st_mode))
        problem = "it is not a folder";
    else if (info.st_uid != geteuid())
        problem = "it belongs to uid " + std::to_string(info.st_uid) + ", not " + std::to_string(geteuid());
    else if ((info.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        problem = std::string("its mode is ") + mode + ", not 0700";
    }
    if (!problem.empty()) {
        ReportOnce(
            "roster: refusing folder " + path + ": " + problem + "; no application is registered or found");
        return std::nullopt;
    }
    return path;
}

// Signatures hold no '@' (a MIME special), so it can stand for the slash.
// Long ones are shortened and made unique by a hash of the whole signature.
std::string SignatureFileStem(const std::string& canonical)
{
    std::string stem = canonical;
    for (char& c : stem) {
        if (c == '/')
            c = '@';
    }
    constexpr size_t kLongest = 64;
    if (stem.size() <= kLongest)
        return stem;
    uint64 hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : canonical) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return stem.substr(0, 40) + "-" + hex;
}

}
