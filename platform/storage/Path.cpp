/*
 * Holds one cleaned, absolute Linux path together with the status of the last attempt to set it.
 * The constructors start at B_NO_INIT and hand over to the matching SetTo, which clears the old
 * path first or on failure, so a failed object never shows a stale one. Only the SetTo for text
 * applies the home layout; an entry_ref's path is merely cleaned.
 */
#include "Path.h"

#include "Entry.h"
#include "HomeLayout.h"

BPath::BPath()
    : m_status(B_NO_INIT)
{
}

BPath::BPath(const char* path, const char* leaf)
    : m_status(B_NO_INIT)
{
    SetTo(path, leaf);
}

BPath::BPath(const entry_ref* ref)
    : m_status(B_NO_INIT)
{
    SetTo(ref);
}

BPath::BPath(const BEntry* entry)
    : m_status(B_NO_INIT)
{
    SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf)
{
    m_path.clear();
    // An absolute leaf is refused rather than joined, since it could not lie below path.
    if (path == nullptr || *path == '\0' || (leaf != nullptr && leaf[0] == '/'))
        return m_status = B_BAD_VALUE;
    std::string full = path;
    if (leaf != nullptr && *leaf != '\0')
        full += std::string("/") + leaf;
    std::string linuxPath = storage::LinuxPath(full.c_str());
    if (linuxPath.empty())
        return m_status = B_ENTRY_NOT_FOUND;
    m_path = linuxPath;
    return m_status = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    m_path.clear();
    if (ref == nullptr || ref->path.empty() || ref->path.front() != '/')
        return m_status = B_BAD_VALUE;
    m_path = storage::CleanPath(ref->path);
    return m_status = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
    if (entry == nullptr) {
        m_path.clear();
        return m_status = B_BAD_VALUE;
    }
    // The entry writes into this object itself; on failure whatever it left there is cleared and
    // its status kept.
    status_t status = entry->GetPath(this);
    if (status != B_OK) {
        m_path.clear();
        m_status = status;
    }
    return status;
}

status_t BPath::Append(const char* path)
{
    if (m_status != B_OK)
        return m_status;
    // A bad argument is only returned: the path held so far and its status stay valid.
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    if (*path == '\0')
        return B_OK;
    // Appending never remaps: the current path is a Linux path already.
    m_path = storage::CleanPath(m_path + "/" + path);
    return B_OK;
}

void BPath::Unset()
{
    m_path.clear();
    m_status = B_NO_INIT;
}

status_t BPath::InitCheck() const
{
    return m_status;
}

const char* BPath::Path() const
{
    return m_status == B_OK ? m_path.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
    if (m_status != B_OK)
        return nullptr;
    // A valid path starts with a slash, so rfind finds one: "/a/b" gives "b", and "/" gives "".
    // The pointer lies inside m_path and lasts only until the path changes.
    return m_path.c_str() + m_path.rfind('/') + 1;
}
