// The installed trundo on screens of 96, 144 and 192 dpi (the screen's
// Xft.dpi, or TRUNDO_SCALE over it): the window is its frame times the
// scale, and a binding made with clicks at the scaled places of the two
// pop-ups, the text field, "Add" and "Save" reaches the settings file as at
// 96 dpi. Screenshots of each are kept beside the test.

#include "DesktopSession.h"
#include "Files.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace testsupport;

namespace {

struct Density {
    const char* name;
    int dpi; // Xft.dpi; 0: not set
    const char* scaleSetting; // TRUNDO_SCALE; nullptr: not set
    double scale; // what the window must be drawn at
    WindowManager manager;
};

void PrintTo(const Density& screen, std::ostream* out)
{
    *out << screen.name;
}

std::string ScreenName(const testing::TestParamInfo<Density>& screen)
{
    return screen.param.name;
}

// Places in the window, in its 96-dpi pixels (points).
struct Place {
    double x;
    double y;
};
constexpr Place kModifierBar { 20, 220 };
constexpr Place kKeyBar { 110, 220 };
constexpr Place kField { 200, 220 };
constexpr Place kAdd { 355, 218 };
constexpr Place kSave { 35, 260 };

// The window's content area as the spec's frame gives it: (0, 0, 395, 280).
constexpr int kWidth = 396;
constexpr int kHeight = 281;

class ScaledWindow : public testing::TestWithParam<Density> {
protected:
    ScaledWindow()
        : m_desktop(GetParam().manager)
    {
    }

    void Click(Place place)
    {
        double scale = GetParam().scale;
        m_desktop.ClickIn(m_window, int(std::lround(place.x * scale)), int(std::lround(place.y * scale)));
    }

    // Clicks a bar, then the index-th of the count items of the pop-up that
    // opens; false when no pop-up opened or it never closed.
    bool Choose(Place bar, int index, int count)
    {
        std::vector<std::string> before = MappedPopUps();
        Click(bar);
        std::string popUp;
        WaitUntil([&] {
            for (const std::string& id : MappedPopUps())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    popUp = id;
            return !popUp.empty();
        });
        if (popUp.empty())
            return false;
        auto area = WindowProperties(popUp).Area();
        if (!area)
            return false;
        int x = area->x + area->width / 2;
        int y = area->y + int(area->height * (index + 0.5) / count);
        m_desktop.X().Xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y) });
        m_desktop.X().Xdotool({ "click", "1" });
        return WaitUntil([&] {
            std::vector<std::string> now = MappedPopUps();
            return std::find(now.begin(), now.end(), popUp) == now.end();
        });
    }

    DesktopSession m_desktop;
    std::string m_window;
};

}

TEST_P(ScaledWindow, IsItsFrameTimesTheScaleAndWorksAtTheScaledPlaces)
{
    const Density& screen = GetParam();
    if (screen.dpi)
        m_desktop.SetResources("Xft.dpi:\t" + std::to_string(screen.dpi) + "\n");
    std::map<std::string, std::string> environment;
    if (screen.scaleSetting)
        environment["TRUNDO_SCALE"] = screen.scaleSetting;
    std::vector<std::string> texts(39);
    texts[0] = "/usr/bin/xterm";
    texts[13 + 11] = "application/x-vnd.Be-TRAK";
    texts[26 + 11] = "application/x-vnd.velmora-trundo";
    m_window = m_desktop.StartWithWindow(texts, environment);
    ASSERT_FALSE(m_window.empty());

    auto area = WindowProperties(m_window).Area();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->width, int(std::lround(kWidth * screen.scale)));
    EXPECT_EQ(area->height, int(std::lround(kHeight * screen.scale)));
    m_desktop.X().Screenshot(std::string(SCREENSHOT_DIR) + "/window-" + screen.name + ".png");

    ASSERT_TRUE(Choose(kModifierBar, 1, 3))
        << "the modifier pop-up did not open and close at its scaled place";
    ASSERT_TRUE(Choose(kKeyBar, 2, 12)) << "the key pop-up did not open and close at its scaled place";
    Click(kField);
    m_desktop.X().Xdotool({ "type", "--delay", "5", "/usr/bin/scaled" });
    Click(kAdd);
    Click(kSave);
    EXPECT_TRUE(WaitUntil([&] { return m_desktop.Session().ConfigWindows().empty(); }))
        << "\"Save\" at its scaled place did not close the window";
    texts[13 + 2] = "/usr/bin/scaled";
    std::string expected = TrundoSession::SettingsBytes(texts);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(m_desktop.Session().Home().SettingsPath()) == expected; }))
        << "the settings file does not hold Shift+F3 as added:\n"
        << ReadFile(m_desktop.Session().OutputPath()).value_or("");
    if (screen.scaleSetting && !std::isdigit(static_cast<unsigned char>(screen.scaleSetting[0]))) {
        EXPECT_NE(
            ReadFile(m_desktop.Session().OutputPath()).value_or("").find("TRUNDO_SCALE"), std::string::npos)
            << "the unusable TRUNDO_SCALE was left aside without a word";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledWindow,
    testing::Values(Density { "At96Dpi", 96, nullptr, 1, WindowManager::None },
        Density { "WithoutXftDpi", 0, nullptr, 1, WindowManager::None },
        Density { "At144Dpi", 144, nullptr, 1.5, WindowManager::None },
        Density { "At192Dpi", 192, nullptr, 2, WindowManager::None },
        Density { "At192DpiUnderOpenbox", 192, nullptr, 2, WindowManager::Openbox },
        Density { "TrundoScaleOverXftDpi", 96, "2", 2, WindowManager::None },
        Density { "UnusableTrundoScaleLeftAside", 144, "huge", 1.5, WindowManager::None }),
    ScreenName);
