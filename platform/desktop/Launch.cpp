#include "ActivationToken.h"
#include "BoundedCall.h"
#include "Desktop.h"
#include "DesktopEntryLookup.h"
#include "Detach.h"
#include "GioModule.h"
#include "LaunchError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// What can be decided from the file system is decided here; only the entry
// files and the default handlers go to GIO, whose module loads on first use.
// GIO may wait on the session bus without end, so its calls run bounded.

namespace desktop {

namespace {

    bool EndsWith(const std::string& text, const std::string& ending)
    {
        return text.size() >= ending.size()
            && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
    }

    status_t StatusForStatErrno(int error)
    {
        return error == EACCES ? B_PERMISSION_DENIED : B_ENTRY_NOT_FOUND;
    }

    bool IsUsablePath(const std::string& path)
    {
        return !path.empty() && path.find('\0') == std::string::npos;
    }

    // Whether the entry file at path lies in one of the applications
    // folders (where whoever could write it could install programs anyway)
    // or is marked executable by its user.
    bool IsTrustedEntryFile(const std::string& path)
    {
        if (access(path.c_str(), X_OK) == 0)
            return true;
        return DesktopFileId(path).has_value();
    }

    // Whether the file at path holds an entry the desktop would launch (one
    // that is not is no launcher, trusted or not); larger than any entry is
    // taken for one, so that it is refused rather than read whole.
    bool IsLaunchableEntryFile(const GioCalls* gio, const std::string& path)
    {
        constexpr size_t kLargestEntry = 1 << 20;
        std::ifstream file(path, std::ios::binary);
        std::string content(kLargestEntry + 1, '\0');
        file.read(content.data(), static_cast<std::streamsize>(content.size()));
        size_t count = static_cast<size_t>(file.gcount());
        if (count > kLargestEntry)
            return true;
        return gio->isLaunchableEntry(content.data(), count);
    }

    std::string UntrustedEntryReason(const std::string& path)
    {
        return path
            + " is a desktop entry outside the applications folders that is not marked trusted;"
              " to trust it, make it executable (chmod +x)";
    }

    // What is left for the session bus of the call's deadline: its failure
    // is told by the call itself, before the deadline's line would be.
    int BusWaitMs(std::chrono::steady_clock::time_point start)
    {
        using namespace std::chrono;
        auto left = start + kDeadline - milliseconds(300) - steady_clock::now();
        return static_cast<int>(std::max<long long>(0, duration_cast<milliseconds>(left).count()));
    }

    const GioCalls* LoadedGio()
    {
        const GioCalls* gio = Gio();
        if (!gio)
            SetLaunchError("the desktop's launch module cannot be loaded");
        return gio;
    }

    // Launches an entry file through GIO, bounded; team gets the pid when
    // the launch ended in time.
    status_t LaunchEntryFileBounded(
        const GioCalls* gio, const std::string& path, HiddenEntry hidden, team_id* team)
    {
        auto pid = std::make_shared<std::atomic<team_id>>(-1);
        // Taken here: the token belongs to this launch, whichever thread runs it.
        std::string token = TakeActivationToken();
        auto start = std::chrono::steady_clock::now();
        status_t status = RunBounded([gio, path, hidden, pid, token, start] {
            CallResult result;
            team_id started = -1;
            result.status = gio->launchEntryFile(
                path.c_str(), hidden, token.c_str(), BusWaitMs(start), &started, &result.reason);
            *pid = started;
            return result;
        });
        if (status == B_OK && team && *pid > 0)
            *team = *pid;
        return status;
    }

}

status_t LaunchDesktopEntry(const std::string& id)
{
    std::optional<std::string> path = FindDesktopEntry(id);
    if (!path) {
        SetLaunchError("no desktop entry " + id + ".desktop");
        return B_NAME_NOT_FOUND;
    }
    const GioCalls* gio = LoadedGio();
    if (!gio)
        return B_LAUNCH_FAILED;
    status_t status = LaunchEntryFileBounded(gio, *path, HiddenEntry::IsDeleted, nullptr);
    return status == B_BAD_TYPE ? B_LAUNCH_FAILED : status;
}

status_t LaunchFile(const std::string& path, team_id* team)
{
    if (!IsUsablePath(path)) {
        SetLaunchError("an empty path names no file");
        return B_BAD_VALUE;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int error = errno;
        SetLaunchError(path + ": " + std::strerror(error));
        return StatusForStatErrno(error);
    }
    if (!S_ISREG(info.st_mode)) {
        SetLaunchError(path + " is not a program");
        return B_BAD_TYPE;
    }

    // An entry file is launched as an entry even when it is marked
    // executable. Outside the applications folders (a download, say) it is
    // launched only once its user has marked it trusted, as desktops ask:
    // the execute bit.
    if (EndsWith(path, ".desktop")) {
        const GioCalls* gio = LoadedGio();
        if (!gio)
            return B_LAUNCH_FAILED;
        if (!IsTrustedEntryFile(path) && IsLaunchableEntryFile(gio, path)) {
            SetLaunchError(UntrustedEntryReason(path));
            return B_NOT_ALLOWED;
        }
        return LaunchEntryFileBounded(gio, path, HiddenEntry::Launches, team);
    }
    if (access(path.c_str(), X_OK) != 0) {
        SetLaunchError(path + " is neither a program nor a desktop entry");
        return B_BAD_TYPE;
    }
    // SpawnDetached gives the system's reason when it fails.
    return SpawnDetached(path, {}, team);
}

status_t OpenWithDefaultHandler(const std::string& path)
{
    if (!IsUsablePath(path)) {
        SetLaunchError("an empty path names no file");
        return B_BAD_VALUE;
    }
    // A program that could not start just now (its file busy, no process
    // to spare) is no document: its launch failed, for the reason given.
    if (IsPassingFailure(path))
        return B_LAUNCH_FAILED;
    const GioCalls* gio = LoadedGio();
    if (!gio)
        return B_LAUNCH_FAILED;
    // The default handler for entries may well launch one: an untrusted
    // one is refused here too.
    if (EndsWith(path, ".desktop") && !IsTrustedEntryFile(path) && IsLaunchableEntryFile(gio, path)) {
        SetLaunchError(UntrustedEntryReason(path));
        return B_NOT_ALLOWED;
    }
    std::string token = TakeActivationToken();
    auto start = std::chrono::steady_clock::now();
    return RunBounded([gio, path, token, start] {
        CallResult result;
        result.status
            = gio->openWithDefaultHandler(path.c_str(), token.c_str(), BusWaitMs(start), &result.reason);
        return result;
    });
}

bool IsLaunchableDesktopEntry(const std::string& content)
{
    const GioCalls* gio = Gio();
    return gio && gio->isLaunchableEntry(content.data(), content.size());
}

}
