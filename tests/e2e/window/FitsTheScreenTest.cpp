// At a scale too large for the screen (3 or 4 on the test's 1024 x 768),
// the window is drawn at the largest scale that fits the work area, with
// one line on stderr, so that every button stays on the screen; at a scale
// that fits it is left as asked.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace testsupport;

namespace {

struct FitCase {
    const char* scale;
    int width; // the window's, in pixels, for its 396 x 281 points
    int height;
    bool lowered;
};

void PrintTo(const FitCase& row, std::ostream* out)
{
    *out << "Scale" << row.scale;
}

class FitsTheScreen : public testing::TestWithParam<FitCase> { };

}

TEST_P(FitsTheScreen, TheWindowIsDrawnAtTheLargestScaleThatFits)
{
    const FitCase& row = GetParam();
    TrundoSession session;
    session.Start(TRUNDO_BINARY, { { "TRUNDO_SCALE", row.scale } }); // the first start opens the window
    ASSERT_TRUE(session.WaitForConfigWindow()) << ReadFile(session.OutputPath()).value_or("");
    std::string window = session.ConfigWindows().front();
    int x = -1, y = -1, width = -1, height = -1;
    std::string geometry = session.X().XdotoolOutput({ "getwindowgeometry", "--shell", window });
    std::sscanf(geometry.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height);
    EXPECT_EQ(width, row.width) << geometry;
    EXPECT_EQ(height, row.height) << geometry;
    EXPECT_LE(x + width, 1024) << geometry;
    EXPECT_LE(y + height, 768) << geometry;

    std::string output = ReadFile(session.OutputPath()).value_or("");
    EXPECT_EQ(output.find("does not fit the screen's work area") != std::string::npos, row.lowered) << output;
}

// The frame reaches 446 x 331 points from the screen's corner: on 768
// lines, 2.25 is the largest quarter step that fits.
INSTANTIATE_TEST_SUITE_P(Window, FitsTheScreen,
    testing::Values(
        FitCase { "2", 792, 562, false }, FitCase { "3", 891, 632, true }, FitCase { "4", 891, 632, true }));
