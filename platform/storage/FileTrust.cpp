/*
 * Decides whether a path may be used or written, and words any refusal as a sentence for the user;
 * an empty string means no objection. The path check maps the name to its Linux path, judges the
 * folder it stands in, then walks the chain of links one by one, so that the owner of each link is
 * seen as well as that of the final file. The descriptor check puts the same question to a file
 * that is already open. A path that cannot be examined gives no objection.
 */
#include "FileTrust.h"

#include "FileReplacer.h"
#include "HomeLayout.h"
#include "base/UserFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Links followed before the chain is left to the open, which reports a loop.
constexpr int kMaxLinks = 40;

// Expects an absolute path. "/a/b" gives "/a"; "/a" has its last slash at 0 and gives "/", where a
// plain substr would give an empty name.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Root's files are trusted as the user's own, as ssh trusts them: root could
// replace anything anyway.
bool Trusted(uid_t owner)
{
    return owner == geteuid() || owner == 0;
}

std::string OwnerName(uid_t owner)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    std::string name;
    // getpwuid_r also returns 0 when the uid has no entry and then leaves found null, so both are
    // tested; the bare number serves in that case.
    if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = std::string("user ") + found->pw_name + " (uid " + std::to_string(owner) + ")";
    else
        name = "uid " + std::to_string(owner);
    return name;
}

std::string ForeignFile(const std::string& path, uid_t owner)
{
    return path + " belongs to " + OwnerName(owner)
        + ", not to you: Trundo neither uses nor replaces it; remove it, or make it yours (chown) once you "
          "know"
          " who put it there";
}

// lstat comes first because stat follows a link and would hide who owns the link itself. stat then
// refills info with the folder behind the link, whose owner and mode are what the remaining tests
// judge.
std::string FolderProblem(const std::string& folder)
{
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode) && !Trusted(info.st_uid))
        return "the folder " + folder + " is a link that belongs to " + OwnerName(info.st_uid)
            + ", not to you: Trundo does not use files through it; remove the link";
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    if (!Trusted(info.st_uid))
        return "the folder " + folder + " belongs to " + OwnerName(info.st_uid)
            + ", not to you: Trundo does not use files in it; make it yours (chown)";
    // The sticky bit makes no difference: mode 1777 is reported like 0777. Group write, as in
    // 0775, passes only when base::GroupIsUsersOwn accepts the group.
    if ((info.st_mode & S_IWOTH) != 0
        || ((info.st_mode & S_IWGRP) != 0 && !base::GroupIsUsersOwn(info.st_gid))) {
        // The mask leaves at most four octal digits, so they fit with their NUL.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "the folder " + folder + " can be written by others (mode " + mode
            + "): Trundo does not use files in it; take their write access away (chmod go-w " + folder + ")";
    }
    return {};
}

}

std::string ownership_problem(const char* path)
{
    if (path == nullptr || *path == '\0')
        return {};
    std::string current = storage::LinuxPath(path);
    if (current.empty())
        return {};
    // The folder is judged before the file: whoever can write to a folder can swap the files in
    // it, so the file's own owner would prove little.
    if (std::string problem = FolderProblem(FolderOf(current)); !problem.empty())
        return problem;
    // Each turn looks at one path with lstat and either answers or moves current on to the link's
    // target.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0)
            return {};
        if (!S_ISLNK(info.st_mode))
            return Trusted(info.st_uid) ? std::string() : ForeignFile(current, info.st_uid);
        if (!Trusted(info.st_uid))
            return current + " is a link that belongs to " + OwnerName(info.st_uid)
                + ", not to you: Trundo neither follows nor replaces it; remove the link";
        std::string text(size_t(PATH_MAX), '\0');
        ssize_t length = readlink(current.c_str(), text.data(), text.size());
        // readlink adds no NUL and cuts a long target silently, so a result that fills the buffer
        // counts as unreadable.
        if (length <= 0 || size_t(length) >= text.size())
            return {};
        text.resize(size_t(length));
        // A relative target starts from the folder of the link, not from the working folder:
        // "/a/b" pointing to "../c" becomes "/a/../c".
        current = text.front() == '/' ? text : FolderOf(current) + "/" + text;
    }
    return {};
}

// Judges the file that is really open, even if the path has since come to name another one. The
// path serves only for the message.
std::string ownership_problem(const BFile& file, const char* path)
{
    struct stat info;
    if (file.FileDescriptor() < 0 || fstat(file.FileDescriptor(), &info) != 0 || Trusted(info.st_uid))
        return {};
    return ForeignFile(storage::LinuxPath(path), info.st_uid);
}

std::string replace_obstacle(const char* path)
{
    // Asked of the replacer itself, so the answer is what a save would meet.
    // Begun and abandoned, it leaves nothing behind.
    FileReplacer replacer(path);
    switch (replacer.InitCheck()) {
    case B_OK:
        return {};
    case B_IS_A_DIRECTORY:
        return "a folder stands at that path; move it away, and \"Save\" will write the file";
    case B_BAD_TYPE:
        return "something that is not a regular file (a FIFO, a device or a socket) stands at that path;"
               " remove it, and \"Save\" will write the file";
    case B_ENTRY_NOT_FOUND:
        return "the link at that path points into a folder that does not exist; create that folder or remove"
               " the link, and \"Save\" will write the file";
    case B_LINK_LIMIT:
        return "the links at that path form a loop; remove the link, and \"Save\" will write the file";
    case B_PERMISSION_DENIED:
        return "its folder may not be written; give yourself write access to it, and \"Save\" will write the"
               " file";
    default:
        return std::string("a new file cannot be put there: ") + StatusText(replacer.InitCheck());
    }
}
