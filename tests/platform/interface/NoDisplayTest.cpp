// Without any X display the kit still works as data: windows can be made,
// filled, shown and closed, an alert's Go returns at once, and nothing ends
// the process.

#include "Alert.h"
#include "Application.h"
#include "Button.h"
#include "ListItem.h"
#include "ListView.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Window.h"

#include "TempHome.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Puts DISPLAY back when the test is over.
class NoDisplay {
public:
    NoDisplay()
    {
        if (const char* display = std::getenv("DISPLAY"))
            m_saved = display;
        unsetenv("DISPLAY");
    }
    ~NoDisplay()
    {
        if (m_saved)
            setenv("DISPLAY", m_saved->c_str(), 1);
    }

private:
    std::optional<std::string> m_saved;
};

}

TEST(NoDisplayTest, WindowsAndAlertsWorkAsDataWithoutADisplay)
{
    NoDisplay noDisplay;
    testsupport::TempHome home;
    BApplication app("application/x-vnd.trundo-no-display-test");
    auto* window = new BWindow(BRect(50, 50, 445, 330), "Headless", B_TITLED_WINDOW, B_NOT_CLOSABLE);
    auto* list = new BListView(BRect(12, 25, 61, 198), "keylistan");
    // A list does not own its items; this one outlives the window.
    auto row = std::make_unique<BStringItem>("Ctrl+F12");
    list->AddItem(row.get());
    auto* bar = new BMenuBar(BRect(10, 210, 40, 230), "menum", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    auto* popUp = new BPopUpMenu("popm");
    popUp->AddItem(new BMenuItem("None", new BMessage(FourCharCode("cpop"))));
    bar->AddItem(popUp);
    auto* add = new BButton(BRect(330, 208, 380, 228), "addknapp", "Add", new BMessage(FourCharCode("aitm")),
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    add->MakeDefault(true);
    window->AddChild(list);
    window->AddChild(bar);
    window->AddChild(add);
    EXPECT_EQ(1, app.CountWindows());
    EXPECT_EQ(add, window->DefaultButton());
    EXPECT_GT(bar->Bounds().Width(), 0);
    window->Show();
    ASSERT_TRUE(window->Lock());
    list->Select(0);
    EXPECT_EQ(0, list->CurrentSelection(0));
    window->Quit();
    EXPECT_EQ(0, app.CountWindows());

    auto* alert
        = new BAlert("", "About", "That's right", nullptr, nullptr, B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    EXPECT_EQ(-1, alert->Go()) << "an alert that cannot be shown claimed a press";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return app.CountWindows() == 0; }))
        << "the alert never went away";
}
