/*
 * Turns paths and refs into absolute Linux paths and answers questions about them without holding
 * a file open. A path given to BEntry is translated, wrapped in a ref and passed to the other
 * SetTo, so both ways share the same cleaning and link following. Each SetTo clears m_path first
 * and fills it only on success, and the getters check m_status before using it. Setting an entry
 * doesn't require that the file exists; Exists looks at the disk at each call.
 */
#include "Entry.h"

#include "HomeLayout.h"
#include "Path.h"
#include "StorageErrors.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Linux gives up after 40 links in one lookup; so do we.
constexpr int kMaxLinkHops = 40;

// Gives "/a" for "/a/b", and "/" for "/a" or for a path without a slash.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The link's target text, or false when path is no readable link.
bool ReadLink(const std::string& path, std::string* target)
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // readlink cuts a long target without an error, so a completely filled buffer may hold
        // only part of it. A result of 256 bytes in the first buffer is therefore read again with
        // 512.
        if (size_t(length) < buffer.size()) {
            target->assign(buffer.data(), size_t(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows the links at path itself (not those in its folders) to the first
// thing that is no link, which may be missing when the last link dangles.
status_t FollowLinks(std::string* path)
{
    // The extra pass lets the last target be examined: a chain of 40 links to a file succeeds, one
    // of 41 ends in B_BAD_VALUE.
    for (int hop = 0; hop <= kMaxLinkHops; hop++) {
        struct stat info;
        if (lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return B_OK;
        std::string target;
        if (!ReadLink(*path, &target))
            return storage::StatusFromErrno(errno);
        if (target.empty())
            return B_ENTRY_NOT_FOUND;
        // A relative target counts from the link's own folder: a link /a/b/c holding "../d" gives
        // "/a/b/../d" to CleanPath.
        if (target.front() == '/')
            *path = storage::CleanPath(target);
        else
            *path = storage::CleanPath(FolderOf(*path) + "/" + target);
    }
    return B_BAD_VALUE;
}

}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (path == nullptr || *path == '\0' || ref == nullptr)
        return B_BAD_VALUE;
    std::string linuxPath = storage::LinuxPath(path);
    if (linuxPath.empty())
        return B_ENTRY_NOT_FOUND;
    struct stat info;
    // Only the folder must exist. The leaf may be missing, so a ref can name a file that is yet to
    // be created.
    if (stat(FolderOf(linuxPath).c_str(), &info) != 0)
        return B_ENTRY_NOT_FOUND;
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;
    ref->path = linuxPath;
    return B_OK;
}

BEntry::BEntry()
    : m_status(B_NO_INIT)
{
}

BEntry::BEntry(const char* path, bool traverse)
    : m_status(B_NO_INIT)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
    : m_status(B_NO_INIT)
{
    SetTo(ref, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    m_path.clear();
    if (path == nullptr || *path == '\0')
        return m_status = B_BAD_VALUE;
    std::string linuxPath = storage::LinuxPath(path);
    if (linuxPath.empty())
        return m_status = B_ENTRY_NOT_FOUND;
    entry_ref ref(linuxPath);
    return SetTo(&ref, traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    m_path.clear();
    if (ref == nullptr || ref->path.empty() || ref->path.front() != '/')
        return m_status = B_BAD_VALUE;
    std::string path = storage::CleanPath(ref->path);
    if (traverse) {
        status_t status = FollowLinks(&path);
        if (status != B_OK)
            return m_status = status;
    }
    m_path = path;
    return m_status = B_OK;
}

status_t BEntry::InitCheck() const
{
    return m_status;
}

bool BEntry::Exists() const
{
    if (m_status != B_OK)
        return false;
    struct stat info;
    // lstat looks at the link itself, so an entry set without traverse on a dangling link still
    // exists.
    return lstat(m_path.c_str(), &info) == 0;
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (m_status != B_OK)
        return m_status;
    entry_ref ref(m_path);
    return path->SetTo(&ref);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (m_status != B_OK)
        return m_status;
    ref->path = m_path;
    return B_OK;
}
