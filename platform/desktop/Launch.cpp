#include "ActivationToken.h"
#include "BoundedCall.h"
#include "Desktop.h"
#include "DesktopEntryLookup.h"
#include "Detach.h"
#include "GioModule.h"
#include "LaunchError.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
        status_t status = RunBounded([gio, path, hidden, pid, token] {
            CallResult result;
            team_id started = -1;
            result.status
                = gio->launchEntryFile(path.c_str(), hidden, token.c_str(), &started, &result.reason);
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
    // executable, as file managers ask for before they trust one.
    if (EndsWith(path, ".desktop")) {
        const GioCalls* gio = LoadedGio();
        if (!gio)
            return B_LAUNCH_FAILED;
        return LaunchEntryFileBounded(gio, path, HiddenEntry::Launches, team);
    }
    if (access(path.c_str(), X_OK) != 0) {
        SetLaunchError(path + " is neither a program nor a desktop entry");
        return B_BAD_TYPE;
    }
    status_t status = SpawnDetached(path, {}, team);
    if (status == B_OK)
        ClearLaunchError();
    else
        SetLaunchError(
            path + " cannot be started: " + std::strerror(status == B_PERMISSION_DENIED ? EACCES : ENOEXEC));
    return status;
}

status_t OpenWithDefaultHandler(const std::string& path)
{
    if (!IsUsablePath(path)) {
        SetLaunchError("an empty path names no file");
        return B_BAD_VALUE;
    }
    const GioCalls* gio = LoadedGio();
    if (!gio)
        return B_LAUNCH_FAILED;
    std::string token = TakeActivationToken();
    return RunBounded([gio, path, token] {
        CallResult result;
        result.status = gio->openWithDefaultHandler(path.c_str(), token.c_str(), &result.reason);
        return result;
    });
}

bool IsLaunchableDesktopEntry(const std::string& content)
{
    const GioCalls* gio = Gio();
    return gio && gio->isLaunchableEntry(content.data(), content.size());
}

}
