#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace testsupport {

TempHome::TempHome(RuntimeDir runtimeDir)
    : m_saved { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR",
        "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "TRUNDO_KEYBOARD" }
{
    std::string pattern = (std::filesystem::temp_directory_path() / "trundo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("TempHome: mkdtemp failed");
    m_root = pattern;
    for (const char* sub : { "/home", "/config", "/data", "/run" }) {
        std::filesystem::create_directories(m_root + sub);
        chmod((m_root + sub).c_str(), 0700);
    }
    // The session the tests run in is not the one they test: a test that
    // wants a Wayland session or a forced keyboard sets these itself.
    for (const char* name : { "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "TRUNDO_KEYBOARD" })
        unsetenv(name);
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    // Not made here: where it is missing, whoever needs it makes it.
    setenv("XDG_CACHE_HOME", CacheHome().c_str(), 1);
    if (runtimeDir == RuntimeDir::Set) {
        setenv("XDG_RUNTIME_DIR", RuntimeHome().c_str(), 1);
    } else {
        // Without a runtime folder, nothing may fall back on the shared
        // temporary folder either.
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", m_root.c_str(), 1);
    }
}

TempHome::~TempHome()
{
    // The variables are put back after this, when m_saved goes.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

}
