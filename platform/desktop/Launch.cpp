#include "Desktop.h"
#include "DesktopEntryLookup.h"
#include "GioModule.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// What can be decided from the file system is decided here; only the entry
// files and the default handlers go to GIO, whose module loads on first use.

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

}

status_t LaunchDesktopEntry(const std::string& id)
{
    std::optional<std::string> path = FindDesktopEntry(id);
    if (!path)
        return B_NAME_NOT_FOUND;
    const GioCalls* gio = Gio();
    if (!gio)
        return B_LAUNCH_FAILED;
    status_t status = gio->launchEntryFile(path->c_str(), HiddenEntry::IsDeleted, nullptr);
    return status == B_BAD_TYPE ? B_LAUNCH_FAILED : status;
}

status_t LaunchFile(const std::string& path, team_id* team)
{
    if (!IsUsablePath(path))
        return B_BAD_VALUE;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return StatusForStatErrno(errno);
    if (!S_ISREG(info.st_mode))
        return B_BAD_TYPE;

    // An entry file is launched as an entry even when it is marked
    // executable, as file managers ask for before they trust one.
    if (EndsWith(path, ".desktop")) {
        const GioCalls* gio = Gio();
        if (!gio)
            return B_LAUNCH_FAILED;
        return gio->launchEntryFile(path.c_str(), HiddenEntry::Launches, team);
    }
    if (access(path.c_str(), X_OK) != 0)
        return B_BAD_TYPE;
    return SpawnDetached(path, {}, team);
}

status_t OpenWithDefaultHandler(const std::string& path)
{
    if (!IsUsablePath(path))
        return B_BAD_VALUE;
    const GioCalls* gio = Gio();
    if (!gio)
        return B_LAUNCH_FAILED;
    return gio->openWithDefaultHandler(path.c_str());
}

bool IsLaunchableDesktopEntry(const std::string& content)
{
    const GioCalls* gio = Gio();
    return gio && gio->isLaunchableEntry(content.data(), content.size());
}

}
