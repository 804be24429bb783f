#pragma once

// A fresh temporary home for one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR point into a new folder (XDG_RUNTIME_DIR is unset
// instead when asked, as on machines without a login session, with TMPDIR in
// the folder so that fallbacks stay private). WAYLAND_DISPLAY,
// XDG_SESSION_TYPE and TRUNDO_KEYBOARD are unset, so that a test run from a
// Wayland desktop still tests the X11 session it sets up. Everything is
// put back, and the folder removed, when the object goes.

#include "SavedEnvironment.h"

#include <string>

namespace testsupport {

enum class RuntimeDir { Set, Unset };

class TempHome {
public:
    explicit TempHome(RuntimeDir runtimeDir = RuntimeDir::Set);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Home() const { return m_root + "/home"; }
    std::string ConfigHome() const { return m_root + "/config"; }
    std::string DataHome() const { return m_root + "/data"; }
    std::string RuntimeHome() const { return m_root + "/run"; }
    /// $XDG_CACHE_HOME; the folder does not exist until someone makes it.
    std::string CacheHome() const { return m_root + "/cache"; }
    /// Where the settings file lives under this home.
    std::string SettingsPath() const { return ConfigHome() + "/trundo.prefs"; }

private:
    std::string m_root;
    SavedEnvironment m_saved;
};

}
