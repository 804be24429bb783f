// tools/screenshot, which makes the README's picture, still makes it from
// this build's trundo: a PNG of the window in its frame, at the scale asked
// for, showing the window rather than an empty screen.

#include "Files.h"
#include "Process.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {

struct Shot {
    const char* scale;
    int width; // the window's content area; the frame adds to it
    int height;
};

std::string ShotName(const testing::TestParamInfo<Shot>& shot)
{
    return shot.param.scale ? std::string("Scale") + shot.param.scale : "Plain";
}

class ScreenshotTool : public testing::TestWithParam<Shot> { };

// What ImageMagick's identify says of the image, by its format string.
std::string Identify(const std::string& format, const std::string& image, const std::string& log)
{
    Process identify({ "identify", "-format", format, image }, {}, log);
    identify.Wait(std::chrono::seconds(20));
    return ReadFile(log).value_or("");
}

}

TEST_P(ScreenshotTool, MakesAPictureOfTheWindowFromThisBuild)
{
    TempHome home;
    std::string shot = home.Root() + "/shot.png";
    std::string log = home.Root() + "/screenshot.out";
    std::map<std::string, std::string> environment { { "TRUNDO_BINARY", TRUNDO_BINARY } };
    if (GetParam().scale)
        environment["TRUNDO_SCALE"] = GetParam().scale;
    Process tool({ std::string(SOURCE_DIR) + "/tools/screenshot", shot }, environment, log);
    ASSERT_EQ(tool.Wait(std::chrono::seconds(60)), 0) << ReadFile(log).value_or("");

    std::istringstream size(Identify("%m %w %h", shot, home.Root() + "/size.out"));
    std::string format;
    int width = 0, height = 0;
    size >> format >> width >> height;
    EXPECT_EQ(format, "PNG");
    // The frame's border and title bar, never as large as the window.
    EXPECT_GE(width, GetParam().width);
    EXPECT_LE(width, GetParam().width + 40);
    EXPECT_GE(height, GetParam().height);
    EXPECT_LE(height, GetParam().height + 80);
    // The panel's grey and the lists' white, not a black screen.
    double mean = std::stod("0" + Identify("%[fx:mean]", shot, home.Root() + "/mean.out"));
    EXPECT_GT(mean, 0.6) << "the picture is mostly dark";
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScreenshotTool, testing::Values(Shot { nullptr, 396, 281 }, Shot { "2", 792, 562 }), ShotName);
