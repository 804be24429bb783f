// How a desktop shows the installed trundo's windows, with a window manager
// (openbox) and without one: the configuration window and the About box
// carry the class that the menu entry's StartupWMClass names and the
// executable's icons, and the About box is a modal dialog of the
// configuration window, titled with the application's name, centred over
// it, and closed by Escape.

#include "DesktopSession.h"
#include "Wait.h"

#include <AppFileInfo.h>
#include <File.h>
#include <SystemColors.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

// The About button's centre in the window: frame (205, 250, 255, 270).
constexpr int kAboutX = 230;
constexpr int kAboutY = 260;

std::vector<std::string> SomeBindings()
{
    std::vector<std::string> texts(39);
    texts[0] = "/usr/bin/xterm";
    texts[13 + 4] = "application/x-vnd.Be-TRAK";
    return texts;
}

// The icons as _NET_WM_ICON holds them: for each, width, height, then one
// ARGB number a pixel.
struct Icon {
    unsigned long side;
    std::vector<unsigned long> pixels;
};

std::vector<Icon> IconsOf(const std::vector<unsigned long>& numbers)
{
    std::vector<Icon> icons;
    for (size_t at = 0; at + 2 <= numbers.size();) {
        unsigned long width = numbers[at], height = numbers[at + 1];
        if (width != height || at + 2 + width * height > numbers.size())
            break;
        icons.push_back({ width,
            std::vector<unsigned long>(
                numbers.begin() + long(at) + 2, numbers.begin() + long(at + 2 + width * height)) });
        at += 2 + width * height;
    }
    return icons;
}

// The executable's icon of that size in ARGB.
std::vector<unsigned long> ExecutableIcon(const std::string& path, icon_size size)
{
    BFile file(path.c_str(), B_READ_ONLY);
    BAppFileInfo info(&file);
    std::vector<uint8> indices(size_t(size) * size_t(size));
    if (info.GetIcon(indices.data(), size) != B_OK)
        return {};
    std::vector<unsigned long> argb;
    for (uint8 index : indices) {
        const rgb_color& colour = system_colors()[index];
        argb.push_back((unsigned long)colour.alpha << 24 | (unsigned long)colour.red << 16
            | (unsigned long)colour.green << 8 | colour.blue);
    }
    return argb;
}

void ExpectExecutableIcons(const WindowProperties& window, const std::string& executable)
{
    std::vector<Icon> icons = IconsOf(window.Numbers("_NET_WM_ICON"));
    for (icon_size size : { B_LARGE_ICON, B_MINI_ICON }) {
        SCOPED_TRACE(testing::Message() << "the " << int(size) << "-pixel icon");
        auto icon = std::find_if(icons.begin(), icons.end(), [&](const Icon& i) { return i.side == size; });
        ASSERT_NE(icon, icons.end()) << "_NET_WM_ICON has no icon of this size";
        std::vector<unsigned long> expected = ExecutableIcon(executable, size);
        ASSERT_EQ(icon->pixels.size(), expected.size());
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // A transparent pixel's colour does not matter.
            bool transparent = (expected[i] >> 24) == 0;
            if (transparent ? (icon->pixels[i] >> 24) != 0 : icon->pixels[i] != expected[i])
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "pixels differ from the executable's icon";
    }
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class WindowIdentity : public testing::TestWithParam<WindowManager> {
protected:
    WindowIdentity()
        : m_desktop(GetParam())
    {
    }

    // Opens the window and its About box; false when either never came.
    bool OpenAbout()
    {
        m_window = m_desktop.StartWithWindow(SomeBindings());
        if (m_window.empty())
            return false;
        m_name = m_desktop.MenuEntryValue("Name");
        m_desktop.ClickIn(m_window, kAboutX, kAboutY);
        m_about = m_desktop.WaitForOtherWindow(m_name, m_window);
        return !m_about.empty();
    }

    DesktopSession m_desktop;
    std::string m_window;
    std::string m_about;
    std::string m_name;
};

std::string ManagerName(const testing::TestParamInfo<WindowManager>& info)
{
    return info.param == WindowManager::Openbox ? "UnderOpenbox" : "WithoutWindowManager";
}

}

TEST_P(WindowIdentity, BothWindowsCarryTheClassTheMenuEntryNamesAndTheExecutablesIcons)
{
    ASSERT_TRUE(OpenAbout()) << "no About box titled \"" << m_name << "\" (the menu entry's Name) came up";
    std::string startupClass = m_desktop.MenuEntryValue("StartupWMClass");
    ASSERT_FALSE(startupClass.empty()) << "the installed menu entry names no StartupWMClass";
    for (const std::string* window : { &m_window, &m_about }) {
        SCOPED_TRACE(*window == m_window ? "the configuration window" : "the About box");
        WindowProperties properties(*window);
        EXPECT_EQ(properties.Texts("WM_CLASS"), (std::vector<std::string> { "trundo", startupClass }));
        ExpectExecutableIcons(properties, m_desktop.Installed("bin/trundo"));
    }
}

TEST_P(WindowIdentity, TheAboutBoxIsAModalDialogCentredOverTheWindowAndEscapeClosesIt)
{
    ASSERT_TRUE(OpenAbout()) << "no About box titled \"" << m_name << "\" (the menu entry's Name) came up";
    WindowProperties about(m_about);
    EXPECT_EQ(about.Texts("_NET_WM_NAME"), std::vector<std::string> { m_name });
    EXPECT_TRUE(Has(about.Atoms("_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_EQ(about.Numbers("WM_TRANSIENT_FOR"), std::vector<unsigned long> { std::stoul(m_window) });
    // Under a window manager the state is the manager's own view of it.
    EXPECT_TRUE(WaitUntil([&] { return Has(about.Atoms("_NET_WM_STATE"), "_NET_WM_STATE_MODAL"); }))
        << "the About box is not modal";

    auto window = WindowProperties(m_window).Area();
    auto box = about.Area();
    ASSERT_TRUE(window && box);
    // Both have the same decorations, so the centres of their content areas
    // meet within a pixel or two of rounding.
    EXPECT_NEAR(box->x + box->width / 2.0, window->x + window->width / 2.0, 2);
    EXPECT_NEAR(box->y + box->height / 2.0, window->y + window->height / 2.0, 2);

    m_desktop.X().Xdotool({ "windowactivate", "--sync", m_about });
    m_desktop.X().Xdotool({ "windowfocus", "--sync", m_about });
    m_desktop.X().Xdotool({ "key", "Escape" });
    EXPECT_TRUE(WaitUntil([&] { return m_desktop.X().FindWindows("^" + m_name + "$").empty(); }))
        << "Escape did not close the About box";
    // For a moment after the About box goes, while openbox takes its frame
    // down, a search may find no window at all (seen on a loaded machine;
    // the window was there the next moment): ask until it answers.
    EXPECT_TRUE(WaitUntil([&] { return !m_desktop.Session().ConfigWindows().empty(); }))
        << "the configuration window went with it";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowIdentity, testing::Values(WindowManager::None, WindowManager::Openbox), ManagerName);
