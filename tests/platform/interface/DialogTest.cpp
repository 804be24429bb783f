// An alert as a desktop sees it: a dialog (_NET_WM_WINDOW_TYPE_DIALOG) that
// is modal, titled with the application's name when it was given no title,
// and centred over the window it belongs to (the program's window that was
// active last), transient for that window; with no window open, centred
// over the screen and transient for none. The other window goes on taking
// its input while the alert is up.

#include "Alert.h"
#include "Application.h"
#include "Button.h"
#include "Window.h"

#include "TempHome.h"
#include "Wait.h"
#include "WindowProperties.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

using namespace testsupport;

namespace {

// The executable's name with a capital first letter.
std::string ApplicationName()
{
    std::string name = program_invocation_short_name;
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr uint32 kClicked = FourCharCode("clik");

// Notes the click of its button.
class ClickedWindow : public BWindow {
public:
    explicit ClickedWindow(std::atomic<bool>* clicked)
        : BWindow(BRect(100, 80, 599, 479), "The window", B_TITLED_WINDOW, B_NOT_RESIZABLE)
        , m_clicked(clicked)
    {
        AddChild(new BButton(BRect(10, 10, 110, 40), "button", "Press", new BMessage(kClicked), B_FOLLOW_NONE,
            B_WILL_DRAW | B_NAVIGABLE));
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kClicked)
            *m_clicked = true;
        else
            BWindow::MessageReceived(message);
    }

private:
    std::atomic<bool>* m_clicked;
};

class Dialog : public testing::Test {
protected:
    // Shows an untitled alert from a thread of its own; its X id, empty
    // when it never came up.
    std::string ShowAlert()
    {
        m_alert = new BAlert("", "Something to say", "OK");
        m_caller = std::thread([this] { m_result = m_alert->Go(); });
        std::string& id = m_alertId;
        WaitUntil([&] {
            std::vector<std::string> found = m_xvfb.FindWindows("^" + ApplicationName() + "$");
            if (!found.empty())
                id = found.front();
            return !id.empty();
        });
        return id;
    }

    ~Dialog() override
    {
        if (!m_alertId.empty()) {
            m_xvfb.Xdotool({ "windowfocus", "--sync", m_alertId });
            m_xvfb.Xdotool({ "key", "Return" });
        }
        if (!WaitUntil([&] { return m_result != -2; }))
            m_xvfb.Kill(); // Go gives up once the display is gone
        m_caller.join();
    }

    TempHome m_home;
    Xvfb m_xvfb;
    BApplication m_app { "application/x-vnd.trundo-dialog-test" };
    BAlert* m_alert = nullptr;
    std::string m_alertId;
    std::thread m_caller;
    std::atomic<int32> m_result = -2;
};

}

TEST_F(Dialog, WithNoWindowOpenStandsCentredOverTheScreenTransientForNone)
{
    std::string alert = ShowAlert();
    ASSERT_FALSE(alert.empty()) << "no alert titled \"" << ApplicationName() << "\" came up";
    WindowProperties properties(alert);
    EXPECT_TRUE(Has(properties.Atoms("_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(Has(properties.Atoms("_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    EXPECT_TRUE(properties.Numbers("WM_TRANSIENT_FOR").empty());
    auto area = properties.Area();
    ASSERT_TRUE(area);
    // The test's screen is 1024 by 768.
    EXPECT_NEAR(area->x + area->width / 2.0, 512, 1);
    EXPECT_NEAR(area->y + area->height / 2.0, 384, 1);
}

TEST_F(Dialog, StandsCentredOverTheProgramsWindowWhichGoesOnTakingInput)
{
    std::atomic<bool> clicked = false;
    auto* window = new ClickedWindow(&clicked);
    window->Show();
    std::string windowId;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<std::string> found = m_xvfb.FindWindows("^The window$");
        if (!found.empty())
            windowId = found.front();
        return !windowId.empty();
    }));
    std::string alert = ShowAlert();
    ASSERT_FALSE(alert.empty()) << "no alert titled \"" << ApplicationName() << "\" came up";
    WindowProperties properties(alert);
    EXPECT_EQ(properties.Numbers("WM_TRANSIENT_FOR"), std::vector<unsigned long> { std::stoul(windowId) });
    EXPECT_TRUE(Has(properties.Atoms("_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    auto area = properties.Area();
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->x + area->width / 2.0, 350, 1);
    EXPECT_NEAR(area->y + area->height / 2.0, 280, 1);
    // The alert takes no other window's input: the button, clear of the
    // alert, still answers a click.
    m_xvfb.Xdotool({ "mousemove", "160", "105", "click", "1" });
    EXPECT_TRUE(WaitUntil([&] { return clicked.load(); }))
        << "the window's button did not answer under the alert";
    ASSERT_TRUE(window->Lock());
    window->Quit();
}
