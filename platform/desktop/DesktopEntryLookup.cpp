/*
 * Turns desktop-entry ids into file paths and back by probing the file system, keeping no state
 * between calls. Both directions walk the same ordered folder list, rebuilt from the environment
 * each time. Going from id to file tries the plain name first, then reads dashes as folder
 * boundaries, recursively. Going back resolves links, strips the folder's prefix and turns slashes
 * into dashes.
 */
#include "DesktopEntryLookup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace desktop {

namespace {

    bool IsRegularFile(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    bool IsFolder(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // rest is what is left of the id after the folders already descended into;
    // each '-' in it may stand for one more folder level.
    std::optional<std::string> FindIn(const std::string& folder, const std::string& rest, int depth)
    {
        std::string candidate = folder + "/" + rest + ".desktop";
        if (IsRegularFile(candidate))
            return candidate;
        // Vendor folders are rarely more than one or two deep; the bound keeps a
        // hostile id with many dashes from costing more than a few lookups.
        constexpr int kMaxDepth = 4;
        // Tested after the candidate above, so an entry four folders down is still found, but no
        // fifth level is entered.
        if (depth >= kMaxDepth)
            return std::nullopt;
        // For "a-b-c" the order is a-b-c.desktop, a/b-c.desktop, a/b/c.desktop, then
        // a-b/c.desktop. A dash at either end of rest is skipped, as it would leave an empty
        // folder or file name.
        for (size_t dash = rest.find('-'); dash != std::string::npos; dash = rest.find('-', dash + 1)) {
            if (dash == 0 || dash + 1 == rest.size())
                continue;
            std::string subfolder = folder + "/" + rest.substr(0, dash);
            if (!IsFolder(subfolder))
                continue;
            if (auto found = FindIn(subfolder, rest.substr(dash + 1), depth + 1))
                return found;
        }
        return std::nullopt;
    }

    std::optional<std::string> RealPath(const std::string& path)
    {
        // With a null buffer realpath allocates the result, so it is released with free. It fails
        // when a part of the path does not exist.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
        if (!resolved)
            return std::nullopt;
        return std::string(resolved.get());
    }

    void AddAbsoluteFolders(std::vector<std::string>& folders, const std::string& list)
    {
        size_t start = 0;
        // "/a:/b" gives pieces at 0 and 3, then start becomes 6, past the size of 5, and the loop
        // ends. An empty list yields one empty piece, which is dropped.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            std::string folder = list.substr(start, end - start);
            // Relative entries are invalid in these variables and are ignored.
            if (!folder.empty() && folder[0] == '/')
                folders.push_back(folder + "/applications");
            start = end + 1;
        }
    }

}

std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        folders.push_back(std::string(dataHome) + "/applications");
    } else {
        const char* home = getenv("HOME");
        if (home && home[0] == '/')
            folders.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* dataDirs = getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset.
    AddAbsoluteFolders(folders, dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share");
    return folders;
}

std::optional<std::string> FindDesktopEntry(const std::string& id)
{
    // A NUL would end the path early at c_str(), so stat would test another file than the one
    // returned.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos
        || id.find('\0') != std::string::npos)
        return std::nullopt;
    for (const std::string& folder : ApplicationFolders()) {
        if (auto found = FindIn(folder, id, 0))
            return found;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopFileId(const std::string& path)
{
    std::optional<std::string> file = RealPath(path);
    if (!file)
        return std::nullopt;
    for (const std::string& folder : ApplicationFolders()) {
        std::optional<std::string> root = RealPath(folder);
        if (!root)
            continue;
        // The closing slash keeps "/x/applications-old/a.desktop" from matching the folder
        // "/x/applications".
        std::string prefix = *root == "/" ? "/" : *root + "/";
        if (file->compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string id = file->substr(prefix.size());
        std::replace(id.begin(), id.end(), '/', '-');
        return id;
    }
    return std::nullopt;
}

}
