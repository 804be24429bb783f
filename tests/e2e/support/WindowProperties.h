#pragma once

// What the X server holds about a window, as a desktop reads it: its
// properties (class, name, type, state, icons, transient-for) and where its
// content area is on the screen. Reads the display of the test's Xvfb
// (DISPLAY) through a connection of its own.

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ScreenRect {
    int x;
    int y;
    int width;
    int height;
};

class WindowProperties {
public:
    /// window: an X window id as xdotool prints it (decimal).
    explicit WindowProperties(const std::string& window);
    ~WindowProperties();
    WindowProperties(const WindowProperties&) = delete;
    WindowProperties& operator=(const WindowProperties&) = delete;

    /// The NUL-separated texts of a STRING or UTF8_STRING property
    /// (WM_CLASS gives two); empty when it is not set.
    std::vector<std::string> Texts(const char* property) const;
    /// The names of the atoms an ATOM property holds.
    std::vector<std::string> Atoms(const char* property) const;
    /// The numbers of a 32-bit CARDINAL or WINDOW property.
    std::vector<unsigned long> Numbers(const char* property) const;
    /// The content area in screen coordinates; nullopt when the window is
    /// gone.
    std::optional<ScreenRect> Area() const;

private:
    struct Connection;
    Connection* m_connection;
    unsigned long m_window;
};

/// The root window's id, as xdotool prints window ids (decimal).
std::string RootWindowId();

/// The mapped top-level windows that no window manager handles (pop-up
/// menus), bottom first.
std::vector<std::string> MappedPopUps();

}
