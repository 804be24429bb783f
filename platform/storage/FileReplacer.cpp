#include "FileReplacer.h"

#include "HomeLayout.h"
#include "StorageErrors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the temporary name within NAME_MAX whatever the leaf's length.
constexpr size_t kMaxLeafInTemporaryName = 200;

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The temporary files of target: its leaf between "." and "." plus the six
// characters mkostemp fills in.
std::string TemporaryPrefix(const std::string& target)
{
    return "." + LeafOf(target).substr(0, kMaxLeafInTemporaryName) + ".";
}

// Removes the temporary files that replacements of target killed half-way
// left in folder. A live replacer holds its temporary file locked, so only
// those without a lock go; one caught between its creation and its lock
// loses its file, and its Commit fails with the old file untouched.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& target)
{
    std::string prefix = TemporaryPrefix(target);
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string path = folder + "/" + name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
            && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(directory);
}

// A file reached through at most this many links; more is taken for a loop.
constexpr int kMaxLinks = 40;

// What a write through the path reaches: the file at the end of its links.
struct Target {
    std::string path;
    bool exists = false;
    struct stat info { };
};

// Follows the links at path one at a time to the file they lead to. A
// dangling link leads to the file it names, which a replacement creates, so
// that the link keeps working; its folder must exist.
status_t FindTarget(const std::string& path, Target* target)
{
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return storage::StatusFromErrno(errno);
            target->path = current;
            target->exists = false;
            return B_OK;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISDIR(info.st_mode))
                return B_IS_A_DIRECTORY;
            if (!S_ISREG(info.st_mode))
                return B_BAD_TYPE;
            target->path = current;
            target->exists = true;
            target->info = info;
            return B_OK;
        }
        std::string text(size_t(PATH_MAX), '\0');
        ssize_t length = readlink(current.c_str(), text.data(), text.size());
        if (length < 0)
            return storage::StatusFromErrno(errno);
        if (size_t(length) >= text.size())
            return B_BAD_VALUE;
        if (length == 0)
            return B_ENTRY_NOT_FOUND;
        text.resize(size_t(length));
        current = text.front() == '/' ? text : FolderOf(current) + "/" + text;
    }
    return B_LINK_LIMIT;
}

status_t CheckFolder(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return storage::StatusFromErrno(errno);
    return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

int CloseChecked(int fd)
{
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried; EINTR still means the data may not be written.
    return close(fd) == 0 ? 0 : errno;
}

}

FileReplacer::FileReplacer()
    : m_fd(-1)
    , m_lockFd(-1)
    , m_status(B_NO_INIT)
{
}

FileReplacer::FileReplacer(const char* path)
    : FileReplacer()
{
    SetTo(path);
}

FileReplacer::~FileReplacer()
{
    Abandon();
}

status_t FileReplacer::SetTo(const char* path)
{
    Abandon();
    if (path == nullptr || *path == '\0')
        return m_status = B_BAD_VALUE;
    std::string linuxPath = storage::LinuxPath(path);
    if (linuxPath.empty())
        return m_status = B_ENTRY_NOT_FOUND;

    Target target;
    status_t status = FindTarget(linuxPath, &target);
    if (status == B_OK)
        status = CheckFolder(FolderOf(target.path));
    if (status == B_OK)
        status = CreateTemporary(target.path);
    if (status == B_OK)
        status = TakeOverAccess(target.exists ? &target.info : nullptr);
    if (status != B_OK) {
        Abandon();
        return m_status = status;
    }
    return m_status = B_OK;
}

status_t FileReplacer::CreateTemporary(const std::string& target)
{
    std::string temporary = FolderOf(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
    // mkostemp opens with O_CREAT | O_EXCL, mode 0600.
    m_fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        return storage::StatusFromErrno(errno);
    m_temporary = temporary;
    m_target = target;
    // Held until the replacement ends, through the rename, so that a later
    // save can tell this file from one a killed save left (the lock goes
    // with the process). A descriptor of its own, so that closing m_fd
    // before the rename does not drop it.
    m_lockFd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return storage::StatusFromErrno(errno);
    return B_OK;
}

status_t FileReplacer::TakeOverAccess(const struct stat* old)
{
    // The old file's permissions, with reading and writing by its owner
    // added: a save must never leave a file that the next start cannot read.
    mode_t mode = old != nullptr ? ((old->st_mode & 07777) | S_IRUSR | S_IWUSR) : 0600;
    if (fchmod(m_fd, mode) != 0)
        return storage::StatusFromErrno(errno);
    // Keep the owner too where we may (a file of root's edited by root for
    // another user); failing that the file is simply ours.
    if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        if (fchown(m_fd, old->st_uid, old->st_gid) != 0) {
            // Not ours to give away: the new file stays ours.
        }
    }
    return B_OK;
}

status_t FileReplacer::InitCheck() const
{
    return m_status;
}

ssize_t FileReplacer::Write(const void* buffer, size_t size)
{
    if (m_status != B_OK)
        return m_status;
    if (buffer == nullptr && size > 0)
        return m_status = B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t count = write(m_fd, static_cast<const char*>(buffer) + done, size - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return m_status = storage::StatusFromErrno(errno);
        }
        done += size_t(count);
    }
    return ssize_t(done);
}

status_t FileReplacer::Commit()
{
    status_t status = m_status;
    if (status != B_OK) {
        Abandon();
        return status;
    }
    if (fsync(m_fd) != 0) {
        status = storage::StatusFromErrno(errno);
        Abandon();
        return status;
    }
    int closeError = CloseChecked(m_fd);
    m_fd = -1;
    if (closeError != 0) {
        Abandon();
        return storage::StatusFromErrno(closeError);
    }
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        status = storage::StatusFromErrno(errno);
        Abandon();
        return status;
    }
    m_temporary.clear();
    RemoveAbandonedTemporaries(FolderOf(m_target), m_target);

    // The rename is only durable once the folder is on disk too. Some file
    // systems cannot flush a folder (EINVAL); the file is in place anyway.
    status = B_OK;
    int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (fsync(folder) != 0 && errno != EINVAL)
            status = storage::StatusFromErrno(errno);
        close(folder);
    }
    Abandon();
    return status;
}

void FileReplacer::Abandon()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
    m_temporary.clear();
    m_target.clear();
    m_status = B_NO_INIT;
}
