#include "UserFolder.h"

#include <SupportDefs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string_view>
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

    std::string ModeText(mode_t mode)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
        return text;
    }

    // What is wrong with the folder that holds the roster's folder, checked
    // as ssh checks the folders above its files: the user's (or root's), not
    // a link of someone else's, and writable by nobody else unless sticky.
    std::string ParentProblem(const std::string& folder)
    {
        struct stat info;
        if (lstat(folder.c_str(), &info) != 0)
            return "cannot look at " + folder + ": " + std::strerror(errno);
        if (S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0)
            return folder + " is a link that belongs to uid " + std::to_string(info.st_uid)
                + ", not to you; remove the link";
        if (stat(folder.c_str(), &info) != 0)
            return "cannot look at " + folder + ": " + std::strerror(errno);
        if (!S_ISDIR(info.st_mode))
            return folder + " is not a folder";
        if (info.st_uid != geteuid() && info.st_uid != 0)
            return folder + " belongs to uid " + std::to_string(info.st_uid) + ", not to you (uid "
                + std::to_string(geteuid())
                + "); make it yours (chown) or set XDG_CACHE_HOME to a folder of your own";
        bool othersWrite = (info.st_mode & S_IWOTH) != 0
            || ((info.st_mode & S_IWGRP) != 0 && !GroupIsUsersOwn(info.st_gid));
        if (othersWrite && (info.st_mode & S_ISVTX) == 0)
            return folder + " can be written by others (mode " + ModeText(info.st_mode)
                + "); take their write access away (chmod go-w " + folder + ")";
        return {};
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
        // Whoever may change the cache folder may move the roster's folder
        // away and so let a second copy start: it must be the user's own.
        if (std::string unsafe = ParentProblem(cache); !unsafe.empty()) {
            *problem = unsafe;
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

namespace {

    // The per-user folders opened so far, by path, and back; never closed
    // while the process runs (one or two in a program's life).
    std::mutex g_openMutex;
    std::map<std::string, int> g_openFolders;
    std::map<int, std::string> g_shownPaths;

    std::string DescriptorPath(int fd)
    {
        return "/proc/self/fd/" + std::to_string(fd);
    }

}

bool GroupIsUsersOwn(gid_t group)
{
    // As Debian's ssh allows: the user's own group (user-private groups,
    // where a umask of 002 leaves folders group-writable), of which nobody
    // else is a listed member.
    std::vector<char> buffer(65536);
    passwd user {};
    passwd* foundUser = nullptr;
    if (getpwuid_r(geteuid(), &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 || !foundUser
        || foundUser->pw_gid != group || !foundUser->pw_name)
        return false;
    ::group entry {};
    ::group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data() + buffer.size() / 2, buffer.size() / 2, &found) != 0 || !found
        || !found->gr_name || std::strcmp(found->gr_name, foundUser->pw_name) != 0)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, foundUser->pw_name) != 0)
            return false;
    }
    return true;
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

    std::lock_guard guard(g_openMutex);
    // The folder is opened once and then reached through its descriptor, so
    // that one swapped in at the same path after the check is never used.
    auto known = g_openFolders.find(path);
    if (known != g_openFolders.end()) {
        struct stat info;
        if (fstat(known->second, &info) == 0 && info.st_nlink > 0)
            return DescriptorPath(known->second);
        // Removed since (a test's home, say): opened anew below. The old
        // descriptor stays open, as a path through it may still be in use.
    }

    if (mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the mode must be exactly 0700.
        chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        ReportOnce("roster: cannot create " + path + ": " + std::strerror(errno)
            + "; no application is registered or found");
        return std::nullopt;
    }

    std::string problem;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0) {
        struct stat link;
        if (errno == ELOOP || (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
            problem = "it is a symbolic link; remove it";
        else if (errno == ENOTDIR)
            problem = "it is not a folder; remove it";
        else
            problem = std::strerror(errno);
    } else if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (info.st_uid != geteuid()) {
        problem = "it belongs to uid " + std::to_string(info.st_uid) + ", not " + std::to_string(geteuid())
            + "; remove it";
    } else if ((info.st_mode & 07777) != 0700) {
        problem = "its mode is " + ModeText(info.st_mode) + ", not 0700; chmod 0700 " + path;
    }
    if (!problem.empty()) {
        if (fd >= 0)
            close(fd);
        ReportOnce(
            "roster: refusing folder " + path + ": " + problem + "; no application is registered or found");
        return std::nullopt;
    }
    g_openFolders[path] = fd;
    g_shownPaths[fd] = path;
    return DescriptorPath(fd);
}

std::string ShownPath(const std::string& path)
{
    // "/proc/self/fd/N/rest" back to the folder's own path, for the user.
    constexpr std::string_view prefix = "/proc/self/fd/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return path;
    size_t end = path.find('/', prefix.size());
    int fd = std::atoi(path.substr(prefix.size(), end - prefix.size()).c_str());
    std::lock_guard guard(g_openMutex);
    auto shown = g_shownPaths.find(fd);
    if (shown == g_shownPaths.end())
        return path;
    return shown->second + (end == std::string::npos ? "" : path.substr(end));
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
