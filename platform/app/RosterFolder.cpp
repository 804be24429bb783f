#include "RosterFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace roster {

namespace {

    std::string FolderPath()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/')
            return std::string(runtime) + "/app-roster";
        // No login session: a private folder of our own in the temporary folder.
        const char* temporary = std::getenv("TMPDIR");
        std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
        return base + "/app-roster-" + std::to_string(geteuid());
    }

    // Signatures hold no '@' (a MIME special), so it can stand for the slash.
    // Long ones are shortened and made unique by a hash of the whole signature.
    std::string FileBase(const std::string& canonical)
    {
        std::string base = canonical;
        for (char& c : base) {
            if (c == '/')
                c = '@';
        }
        constexpr size_t kLongest = 64;
        if (base.size() <= kLongest)
            return base;
        uint64 hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : canonical) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        return base.substr(0, 40) + "-" + hex;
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

SignatureFiles FilesFor(const std::string& folder, const std::string& canonicalSignature)
{
    std::string stem = folder + "/" + FileBase(canonicalSignature);
    return { stem + ".sock", stem + ".lock", stem + ".exe" };
}

UnixAddress::UnixAddress(const std::string& path)
{
    m_address.sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof m_address.sun_path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        m_folderFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return;
        target = "/proc/self/fd/" + std::to_string(m_folderFd) + path.substr(slash);
        if (target.size() >= sizeof m_address.sun_path)
            return;
    }
    std::memcpy(m_address.sun_path, target.c_str(), target.size() + 1);
    m_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
    m_valid = true;
}

UnixAddress::~UnixAddress()
{
    if (m_folderFd >= 0)
        close(m_folderFd);
}

}
