#include "DesktopSession.h"

#include "Files.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testsupport {

DesktopSession::DesktopSession(WindowManager manager)
    : m_manager(manager)
    , m_prefix(m_session.Home().Root() + "/prefix")
{
}

std::string DesktopSession::MenuEntryValue(const std::string& key) const
{
    std::istringstream entry(ReadFile(Installed("share/applications/velmora-trundo.desktop")).value_or(""));
    bool inGroup = false;
    for (std::string line; std::getline(entry, line);) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return {};
}

void DesktopSession::SetResources(const std::string& text)
{
    // xprop -set writes a property of type STRING, which is what Xlib's
    // XResourceManagerString reads.
    EXPECT_EQ(
        Run({ "xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text }), 0)
        << "could not set the screen's X resources";
}

std::string DesktopSession::StartWithWindow(
    const std::vector<std::string>& settings, const std::map<std::string, std::string>& extra)
{
    int installed
        = Run({ CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", m_prefix }, std::chrono::seconds(60));
    EXPECT_EQ(installed, 0) << "cmake --install failed";
    if (installed != 0)
        return {};
    if (m_manager == WindowManager::Openbox) {
        // openbox announces itself on the root window early in its start, but
        // a window mapped before the start is over may never be managed (seen
        // on a loaded machine: trundo's window left unmapped, unframed). Its
        // start-up command runs once the start is over.
        std::string started = m_session.Home().Root() + "/openbox-started";
        m_windowManager = std::make_unique<Process>(
            std::vector<std::string> { "openbox", "--sm-disable", "--startup", "touch '" + started + "'" },
            std::map<std::string, std::string> {}, m_session.Home().Root() + "/openbox.out");
        bool running = WaitUntil(
            [&] {
                return Exists(started)
                    && !WindowProperties(RootWindowId()).Numbers("_NET_SUPPORTING_WM_CHECK").empty();
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(running) << "openbox never took the screen on:\n"
                             << ReadFile(m_session.Home().Root() + "/openbox.out").value_or("");
        if (!running)
            return {};
    }
    m_session.WriteSettings(settings);
    m_trundo = std::make_unique<Process>(
        std::vector<std::string> { Installed("bin/trundo") }, extra, m_session.OutputPath());
    bool registered
        = WaitUntil([&] { return SocketUnder(m_session.Home().RuntimeHome()); }, std::chrono::seconds(10));
    EXPECT_TRUE(registered) << "the installed trundo never registered as running:\n"
                            << ReadFile(m_session.OutputPath()).value_or("");
    if (!registered)
        return {};
    // A further copy opens the running one's window.
    Process further({ Installed("bin/trundo") }, extra, m_session.Home().Root() + "/further.out");
    EXPECT_EQ(further.Wait(std::chrono::seconds(10)), 0) << "the further copy never ended with status 0";
    // The first window loads the toolkit and its fonts, beside a window
    // manager doing the same: on a loaded machine that is slow, and a user
    // would wait for it too.
    bool opened = m_session.WaitForConfigWindow(std::chrono::seconds(30));
    EXPECT_TRUE(opened) << "the configuration window never opened:\n"
                        << ReadFile(m_session.OutputPath()).value_or("");
    if (!opened)
        return {};
    std::vector<std::string> windows = m_session.ConfigWindows();
    // The window takes clicks once it has been drawn and, under a window
    // manager, framed (openbox then says how thick the frame is): clicks
    // before that land where the frame moves it from.
    std::string window = windows.front();
    bool settled = WaitUntil([&] {
        WindowProperties properties(window);
        auto area = properties.Area();
        bool framed = m_manager == WindowManager::None || !properties.Numbers("_NET_FRAME_EXTENTS").empty();
        return area && area->width > 1 && framed;
    });
    EXPECT_TRUE(settled) << "the window was never drawn and framed";
    return window;
}

void DesktopSession::ClickIn(const std::string& window, int x, int y)
{
    auto area = WindowProperties(window).Area();
    ASSERT_TRUE(area) << "the window is gone";
    X().Xdotool({ "mousemove", "--sync", std::to_string(area->x + x), std::to_string(area->y + y) });
    X().Xdotool({ "click", "1" });
}

std::string DesktopSession::WaitForOtherWindow(const std::string& title, const std::string& window)
{
    std::string other;
    WaitUntil([&] {
        for (const std::string& id : X().FindWindows("^" + title + "$")) {
            if (id != window)
                other = id;
        }
        return !other.empty();
    });
    return other;
}

}
