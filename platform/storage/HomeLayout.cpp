/*
 * Maps the platform's paths to Linux paths. LinuxPath makes a path absolute, cleans it, and swaps
 * a leading settings or home folder for the real one, which SettingsFolder and HomeFolder work out
 * from the environment or the password database. Prefixes are compared only after cleaning, so
 * "/boot//home/./a" is recognised too. Nothing is cached between calls.
 */
#include "HomeLayout.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storage {

namespace {

    // The rest of path after prefix when path is prefix itself or lies below it
    // ("" or "sub/dir"); nothing when it does not ("/boot/homework" is not below
    // "/boot/home").
    bool StripFolderPrefix(std::string_view path, std::string_view prefix, std::string_view* rest)
    {
        // substr stops at the end of a path shorter than the prefix, so such a path simply
        // compares unequal.
        if (path.substr(0, prefix.size()) != prefix)
            return false;
        std::string_view after = path.substr(prefix.size());
        if (after.empty()) {
            *rest = after;
            return true;
        }
        if (after.front() != '/')
            return false;
        *rest = after.substr(1);
        return true;
    }

    // An empty rest gives the folder without a trailing slash, and a folder of "/" gives "/x"
    // rather than "//x".
    std::string Join(const std::string& folder, std::string_view rest)
    {
        if (rest.empty())
            return folder;
        if (!folder.empty() && folder.back() == '/')
            return folder + std::string(rest);
        return folder + "/" + std::string(rest);
    }

    std::string WorkingFolder()
    {
        std::vector<char> buffer(4096);
        // ERANGE means that the buffer was too small, so it doubles and tries again; any other
        // failure gives "".
        while (getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE)
                return {};
            buffer.resize(buffer.size() * 2);
        }
        return buffer.data();
    }

}

// Writes a slash before each component it keeps, so "/a//./b/" becomes "/a/b" and "/" or ""
// becomes "/". The result always starts with a slash, so a relative path must be made absolute
// beforehand.
std::string CleanPath(const std::string& path)
{
    std::string clean;
    clean.reserve(path.size());
    size_t position = 0;
    while (position <= path.size()) {
        size_t slash = path.find('/', position);
        if (slash == std::string::npos)
            slash = path.size();
        std::string_view component(path.data() + position, slash - position);
        if (!component.empty() && component != ".") {
            clean += '/';
            clean += component;
        }
        position = slash + 1;
    }
    if (clean.empty())
        clean = "/";
    return clean;
}

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && *home)
        return CleanPath(home);
    // getpwuid_r rather than getpwuid: this may run on several threads.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit; the fixed size stands in then.
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return CleanPath(found->pw_dir);
    return "/";
}

std::string SettingsFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return CleanPath(config);
    return Join(HomeFolder(), ".config");
}

bool MakeFolders(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Starts past the root's slash, so "/a/b" makes "/a" and then "/a/b".
    size_t position = 1;
    while (position <= folder.size()) {
        size_t slash = folder.find('/', position);
        if (slash == std::string::npos)
            slash = folder.size();
        std::string prefix = folder.substr(0, slash);
        // EEXIST is no failure: the parent was there already, or another process made it just now.
        // Since it may also be a plain file, the closing stat decides.
        if (mkdir(prefix.c_str(), 0700) == 0) {
            // The umask may have taken bits away; the folder is private.
            chmod(prefix.c_str(), 0700);
        } else if (errno != EEXIST) {
            return false;
        }
        position = slash + 1;
    }
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string LinuxPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return {};
    std::string absolute;
    if (path[0] == '/') {
        absolute = path;
    } else {
        std::string working = WorkingFolder();
        if (working.empty())
            return {};
        absolute = working + "/" + path;
    }
    std::string clean = CleanPath(absolute);

    std::string_view rest;
    // The settings folder lies inside the platform's home, so it must be tested first. With a home
    // of "/home/u" and no XDG_CONFIG_HOME, "/boot/home/config/settings/x" gives
    // "/home/u/.config/x"; the home test would turn it into "/home/u/config/settings/x".
    if (StripFolderPrefix(clean, kPlatformSettingsFolder, &rest)) {
        std::string settings = SettingsFolder();
        MakeFolders(settings);
        return Join(settings, rest);
    }
    if (StripFolderPrefix(clean, kPlatformHomeFolder, &rest))
        return Join(HomeFolder(), rest);
    return clean;
}

}
