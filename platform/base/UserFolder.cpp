#include "UserFolder.h"

#include <SupportDefs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

    std::string FolderPath()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/')
            return std::string(runtime) + "/app-roster";
        // No login session: a private folder of our own in the temporary folder.
        const char* temporary = std::getenv("TMPDIR");
        std::string folder = temporary && temporary[0] == '/' ? temporary : "/tmp";
        return folder + "/app-roster-" + std::to_string(geteuid());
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
    std::string path = FolderPath();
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
