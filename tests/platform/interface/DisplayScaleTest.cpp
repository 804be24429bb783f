// The scale the windows are drawn at: TRUNDO_SCALE when it is a number from
// 1 to 4, else the screen's Xft.dpi over 96 (never below 1), else 1; read
// from a real X server's resources when the display opens.

#include "interface/DisplayScale.h"

#include "Font.h"

#include "TempHome.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace display_scale;

namespace {

struct Setting {
    const char* text;
    std::optional<double> scale;
};

struct Resources {
    const char* text;
    std::optional<double> scale;
};

}

TEST(DisplayScale, TrundoScaleCountsOnlyAsANumberFromOneToFour)
{
    const Setting cases[] = {
        { "1", 1.0 },
        { "1.5", 1.5 },
        { "2", 2.0 },
        { " 2 ", 2.0 },
        { "4", 4.0 },
        { "0.5", std::nullopt }, // smaller than the frames
        { "0", std::nullopt },
        { "-2", std::nullopt },
        { "4.5", std::nullopt },
        { "", std::nullopt },
        { "2x", std::nullopt },
        { "two", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1e400", std::nullopt },
    };
    for (const Setting& c : cases)
        EXPECT_EQ(FromSetting(c.text), c.scale) << "TRUNDO_SCALE=\"" << c.text << "\"";
}

TEST(DisplayScale, XftDpiOverNinetySixGivesTheScale)
{
    const Resources cases[] = {
        { "Xft.dpi:\t96\n", 1.0 },
        { "Xft.dpi:\t144\n", 1.5 },
        { "Xft.dpi:\t192\n", 2.0 },
        { "Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25 },
        { "Xft.dpi: 192", 2.0 }, // no tab, no final newline
        { "Xft.dpi:\t72\n", 1.0 }, // never smaller than the frames
        { "Xft.dpi:\t960\n", 4.0 },
        { "Xft.dpi:\t144\nXft.dpi:\t192\n", 2.0 }, // the last one counts
        { "Xft.dpi:\tlarge\n", std::nullopt },
        { "Xft.dpi:\t0\n", std::nullopt },
        { "Xft.dpi:\t-96\n", std::nullopt },
        { "xterm*Xft.dpi:\t192\n", std::nullopt }, // another program's
        { "Xft.dpix:\t192\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Resources& c : cases)
        EXPECT_EQ(FromResources(c.text), c.scale) << "resources \"" << c.text << "\"";
}

TEST(DisplayScale, IsReadFromTheScreensResourcesWhenTheDisplayOpens)
{
    // The display thread outlives this test's X server, which stops when the
    // test ends; its next write must fail, not end the test. Trundo's
    // application ignores SIGPIPE for the same reason, but this test has none.
    signal(SIGPIPE, SIG_IGN);
    testsupport::TempHome home;
    testsupport::Xvfb xvfb;
    unsetenv("TRUNDO_SCALE");
    ASSERT_EQ(testsupport::Run({ "xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                  "RESOURCE_MANAGER", "Xft.dpi:\t144\n" }),
        0);
    EXPECT_EQ(Factor(), 1) << "a scale before the display opened";
    // A measurement opens the display; its width is given in points, so the
    // font drawn 18 pixels high measures as the 12-point one does, nearly.
    float width = BFont().StringWidth("Program List");
    EXPECT_EQ(Factor(), 1.5);
    EXPECT_GT(width, 50);
    EXPECT_LT(width, 90);
}

TEST(DisplayScale, AWindowThatWouldNotFitTheWorkAreaLowersTheScaleByQuarters)
{
    struct Case {
        double factor;
        double right;
        double bottom;
        int areaRight;
        int areaBottom;
        double fitting;
    };
    const Case cases[] = {
        { 2, 446, 331, 1024, 768, 2 }, // fits: left as it is
        { 4, 446, 331, 1024, 768, 2.25 }, // the height decides
        { 3, 446, 331, 1024, 768, 2.25 }, { 4, 446, 331, 1920, 1080, 3.25 }, { 4, 446, 331, 4000, 1000, 3 },
        { 2, 446, 331, 640, 480, 1.25 }, { 2, 446, 331, 300, 200, 1 }, // never below the frames
        { 1.5, 446, 331, 0, 0, 1.5 }, // no work area known
    };
    for (const Case& row : cases) {
        EXPECT_EQ(
            FittingFactor(row.factor, row.right, row.bottom, row.areaRight, row.areaBottom), row.fitting)
            << row.factor << " in " << row.areaRight << " x " << row.areaBottom;
    }
}
