#pragma once

// The installed trundo on a desktop of the test's own: this build installed
// under a prefix in a fresh home, an Xvfb with or without a window manager
// (openbox, from Debian), the screen's X resources as a desktop sets them
// (Xft.dpi), and the configuration window open over a few bindings.

#include "Process.h"
#include "TrundoSession.h"
#include "WindowProperties.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

enum class WindowManager { None, Openbox };

class DesktopSession {
public:
    explicit DesktopSession(WindowManager manager);

    TrundoSession& Session() { return m_session; }
    Xvfb& X() { return m_session.X(); }
    std::string Installed(const std::string& relative) const { return m_prefix + "/" + relative; }
    /// The value of key in the installed menu entry's [Desktop Entry] group.
    std::string MenuEntryValue(const std::string& key) const;

    /// Puts text into the screen's X resources (RESOURCE_MANAGER), as
    /// xrdb does; call before StartWithWindow.
    void SetResources(const std::string& text);
    /// Installs, starts the window manager when one was asked for, starts
    /// the installed trundo (environment plus extra) over the given
    /// settings and opens its window; the window's id, empty when it never
    /// opened (the test has failed then).
    std::string StartWithWindow(
        const std::vector<std::string>& settings, const std::map<std::string, std::string>& extra = {});

    /// Clicks at (x, y) of the content area of the window with that id.
    void ClickIn(const std::string& window, int x, int y);
    /// The id of a newly mapped window titled title that is not window
    /// (waits for it); empty when none came.
    std::string WaitForOtherWindow(const std::string& title, const std::string& window);

private:
    TrundoSession m_session;
    WindowManager m_manager;
    std::string m_prefix;
    std::unique_ptr<Process> m_windowManager;
    std::unique_ptr<Process> m_trundo;
};

}
