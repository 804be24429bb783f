/*
 * Builds the desktop surroundings that the tests share: a system folder with a link to the MIME
 * database, two handler entries that run the probe, and a mimeapps.list that makes them the
 * defaults. The first call of Get() builds all of it, so a test must come through Get() before its
 * first launch. XDG_DATA_DIRS is changed for the whole process and put back when the home is
 * destroyed at exit.
 */
#include "DesktopTestHome.h"

#include "Files.h"
#include "ProbeReport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

DesktopTestHome& DesktopTestHome::Get()
{
    static DesktopTestHome home;
    return home;
}

DesktopTestHome::DesktopTestHome()
{
    // Copied, because setenv below may invalidate getenv's pointer. An unset variable stays
    // nullopt, so the destructor can unset it again instead of leaving it empty.
    if (const char* dataDirs = getenv("XDG_DATA_DIRS"))
        m_savedDataDirs = dataDirs;
    std::string system = m_home.Root() + "/system";
    std::filesystem::create_directories(SystemApplications());
    std::filesystem::create_directories(UserApplications());
    // The machine's MIME database is needed to tell a text file's type.
    std::error_code error;
    std::filesystem::create_directory_symlink("/usr/share/mime", system + "/mime", error);
    if (error)
        throw std::runtime_error("DesktopTestHome: cannot link the MIME database: " + error.message());
    setenv("XDG_DATA_DIRS", system.c_str(), 1);

    // The handlers run the probe with the opened file as argument (%f); it
    // reports where the launching test's $TRUNDO_PROBE_REPORT says.
    std::string handler = DesktopEntryText(ExecArgument(ProbeProgram()) + " %f");
    WriteFile(UserApplications() + "/" + kTextHandler + ".desktop", handler);
    WriteFile(UserApplications() + "/" + kFolderHandler + ".desktop", handler);
    WriteFile(m_home.ConfigHome() + "/mimeapps.list",
        std::string("[Default Applications]\n") + "text/plain=" + kTextHandler + ".desktop\n"
            + "inode/directory=" + kFolderHandler + ".desktop\n");
}

DesktopTestHome::~DesktopTestHome()
{
    if (m_savedDataDirs)
        setenv("XDG_DATA_DIRS", m_savedDataDirs->c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
}

std::string DesktopTestHome::CaseFolder(const std::string& name) const
{
    std::string folder = m_home.Root() + "/cases/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

}
