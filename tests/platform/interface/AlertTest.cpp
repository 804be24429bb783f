// An alert blocks the caller of Go until one of its buttons is pressed, by a
// click, by Enter (the last button) or by the key given with SetShortcut; it
// is counted as a window while it is open and deletes itself afterwards.

#include "Alert.h"
#include "Application.h"
#include "Button.h"

#include "TempHome.h"
#include "Wait.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

using testsupport::WaitUntil;

namespace {

struct Case {
    const char* how;
    const char* key; // pressed with xdotool; nullptr: click on button
    int32 button; // the button clicked, or the index expected
};

class AlertTest : public ::testing::TestWithParam<Case> {
protected:
    testsupport::Xvfb xvfb;
    testsupport::TempHome home;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.how;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const names[] = { "Escape", "Enter", "Click" };
    return names[info.index];
}

// The screen centre of the index-th button of the alert.
BPoint ButtonCentre(BAlert* alert, int32 index)
{
    BView* background = alert->ChildAt(0);
    int32 seen = 0;
    for (int32 i = 0; BView* view = background->ChildAt(i); ++i) {
        if (dynamic_cast<BButton*>(view) && seen++ == index) {
            BRect frame = view->Frame();
            BRect window = alert->Frame();
            return BPoint(
                window.left + (frame.left + frame.right) / 2, window.top + (frame.top + frame.bottom) / 2);
        }
    }
    return BPoint(-1, -1);
}

}

TEST_P(AlertTest, GoReturnsTheIndexOfThePressedButtonAndTheAlertGoes)
{
    const Case& c = GetParam();
    BApplication app("application/x-vnd.trundo-alert-test");
    auto* alert = new BAlert(
        "Question", "First line\n\nThird line", "Zero", "One", "Two", B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
    alert->SetShortcut(1, B_ESCAPE);
    EXPECT_EQ(1, app.CountWindows()) << "the alert is not counted as a window";
    BPoint target = ButtonCentre(alert, c.button);
    ASSERT_GE(target.x, 0);
    std::atomic<int32> result = -2;
    std::thread caller([&] { result = alert->Go(); });
    bool shown = WaitUntil([&] { return !xvfb.FindWindows("^Question$").empty(); });
    if (shown) {
        xvfb.Screenshot(std::string(ARTEFACT_DIR) + "/alert-" + (c.key ? c.key : "click") + ".png");
        std::string x = std::to_string(int(std::lround(target.x)));
        std::string y = std::to_string(int(std::lround(target.y)));
        if (c.key) {
            xvfb.Xdotool({ "mousemove", x, y });
            xvfb.Xdotool({ "key", c.key });
        } else {
            xvfb.Xdotool({ "mousemove", x, y, "click", "1" });
        }
    }
    bool returned = WaitUntil([&] { return result != -2; });
    if (!returned)
        xvfb.Kill(); // Go gives up once the display is gone, so the thread ends
    caller.join();
    ASSERT_TRUE(shown) << "the alert never appeared";
    ASSERT_TRUE(returned) << c.how << " never made Go return";
    EXPECT_EQ(c.button, result) << c.how;
    EXPECT_TRUE(WaitUntil([&] { return app.CountWindows() == 0; })) << "the alert never went away";
    EXPECT_TRUE(WaitUntil([&] { return xvfb.FindWindows("^Question$").empty(); }))
        << "the alert stayed on screen";
}

INSTANTIATE_TEST_SUITE_P(Presses, AlertTest,
    ::testing::Values(Case { "Escape, the shortcut of button 1", "Escape", 1 },
        Case { "Enter, which presses the last button", "Return", 2 },
        Case { "a click on button 0", nullptr, 0 }),
    CaseName);

TEST(AlertLayoutTest, ButtonsFromTheWidestLabelShareOneWidthAndTheTextHasItsLines)
{
    testsupport::Xvfb xvfb;
    auto* alert = new BAlert(
        "", "one\ntwo\nthree", "A", "A much longer label", nullptr, B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
    EXPECT_EQ(2, alert->CountButtons());
    EXPECT_STREQ("one\ntwo\nthree", alert->Text());
    std::vector<float> widths;
    BView* background = alert->ChildAt(0);
    int lines = 0;
    for (int32 i = 0; BView* view = background->ChildAt(i); ++i) {
        if (dynamic_cast<BButton*>(view))
            widths.push_back(view->Frame().Width());
        if (std::string(view->Name()) == "text")
            ++lines;
    }
    ASSERT_EQ(2u, widths.size());
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_GT(widths[0], BFont().StringWidth("A much longer label"));
    EXPECT_EQ(3, lines);
    ASSERT_TRUE(alert->Lock());
    alert->Quit();
}
