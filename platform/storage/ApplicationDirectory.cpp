/*
 * Keeps one small file per signature whose whole content is the absolute path of an executable.
 * Recording and lookup both take the file's name from ApplicationRecordPath, so a signature
 * refused there is neither written nor found. Writes end in a rename over the old record, and
 * reads hand back the text only after checking both the file and its content. Nothing is cached in
 * memory: each lookup opens the record again.
 */
#include "ApplicationDirectory.h"

#include "base/Signature.h"
#include "base/UserFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

    std::optional<std::string> ReadRecord(const std::string& recordPath)
    {
        int fd = open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat info;
        std::optional<std::string> path;
        // The checks run on the open descriptor, so they hold for the very file that is read
        // below. The size limits also bound the allocation and make text[0] valid.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_size > 0
            && info.st_size < PATH_MAX) {
            std::string text(static_cast<size_t>(info.st_size), '\0');
            ssize_t count = read(fd, text.data(), text.size());
            // A NUL inside the text would cut the path short once it is passed on as a C string.
            if (count == info.st_size && text[0] == '/' && text.find('\0') == std::string::npos)
                path = text;
        }
        close(fd);
        return path;
    }

    // Replaces the record at once: a reader sees the old one or the new one.
    void WriteRecord(const std::string& recordPath, const std::string& executable)
    {
        // The process id keeps two processes from writing the same temporary, and staying in the
        // record's folder keeps the rename within one file system.
        std::string temporary = recordPath + "." + std::to_string(getpid()) + ".new";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        bool written = write(fd, executable.data(), executable.size()) == ssize_t(executable.size());
        // close comes first in the expression so that the descriptor is released even after a
        // failed write.
        written = close(fd) == 0 && written;
        if (!written || rename(temporary.c_str(), recordPath.c_str()) != 0)
            unlink(temporary.c_str());
    }

    bool IsRecordable(const std::string& executable)
    {
        // Matches what ReadRecord accepts, so a path that could not be read back never replaces a
        // good record.
        return !executable.empty() && executable[0] == '/' && executable.size() < PATH_MAX
            && executable.find('\0') == std::string::npos;
    }

}

std::optional<std::string> ApplicationRecordPath(const std::string& signature)
{
    if (!is_valid_mime_type(signature.c_str()))
        return std::nullopt;
    std::optional<std::string> folder = base::UserFolder();
    if (!folder)
        return std::nullopt;
    return *folder + "/" + base::SignatureFileStem(base::CanonicalSignature(signature)) + ".exe";
}

void RecordRunningApplication(const std::string& signature)
{
    char executable[PATH_MAX];
    // readlink adds no terminating NUL, so length alone marks the end of the path.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    std::optional<std::string> record = ApplicationRecordPath(signature);
    if (length <= 0 || !record)
        return;
    WriteRecord(*record, std::string(executable, static_cast<size_t>(length)));
}

void RecordApplication(const std::string& signature, const std::string& executable)
{
    std::optional<std::string> record = ApplicationRecordPath(signature);
    if (!record || !IsRecordable(executable))
        return;
    WriteRecord(*record, executable);
}

std::optional<std::string> FindApplication(const std::string& signature)
{
    std::optional<std::string> record = ApplicationRecordPath(signature);
    if (!record)
        return std::nullopt;
    return ReadRecord(*record);
}

}
