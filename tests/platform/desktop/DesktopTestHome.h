#pragma once

// One temporary home for the whole test process, made before any GIO call.
// GLib reads the XDG folders once per process and caches what it found in
// the applications folders, so every case shares this home (each writes files
// of its own names in it) and the default handlers that the cases rely on are
// written before GIO first looks. XDG_DATA_DIRS points at a system folder of
// the home's own, which holds only the MIME database, so no handler of the
// machine takes part.

#include "TempHome.h"

#include <optional>
#include <string>

namespace testsupport {

class DesktopTestHome {
public:
    static DesktopTestHome& Get();

    std::string Root() const { return m_home.Root(); }
    /// $XDG_DATA_HOME/applications
    std::string UserApplications() const { return m_home.DataHome() + "/applications"; }
    /// The one folder of $XDG_DATA_DIRS, plus "/applications".
    std::string SystemApplications() const { return m_home.Root() + "/system/applications"; }
    /// A fresh folder for one case's files, named after it.
    std::string CaseFolder(const std::string& name) const;

    /// The ids of the default handlers of text/plain and inode/directory;
    /// both run the probe with the opened file's path as argument.
    static constexpr const char* kTextHandler = "trundo-test-text";
    static constexpr const char* kFolderHandler = "trundo-test-folder";

    ~DesktopTestHome();

private:
    DesktopTestHome();

    TempHome m_home;
    std::optional<std::string> m_savedDataDirs;
};

}
