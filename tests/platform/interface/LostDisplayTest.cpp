// When the X server goes away under an open window, the process lives on:
// the application is asked to quit, its windows close, and Run returns.

#include "AppDefs.h"
#include "Application.h"
#include "ListItem.h"
#include "ListView.h"
#include "Window.h"

#include "TempHome.h"
#include "Wait.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using testsupport::WaitUntil;

namespace {

class WatchedApp : public BApplication {
public:
    WatchedApp()
        : BApplication("application/x-vnd.trundo-lost-display-test")
    {
    }
    bool QuitRequested() override
    {
        quitRequests++;
        return BApplication::QuitRequested();
    }
    std::atomic<int> quitRequests = 0;
};

}

TEST(LostDisplayTest, ALostDisplayAsksTheApplicationToQuitAndNeverEndsTheProcess)
{
    testsupport::Xvfb xvfb;
    testsupport::TempHome home;
    WatchedApp app;
    std::atomic<bool> ran = false;
    std::thread loop([&] {
        app.Run();
        ran = true;
    });
    auto* window = new BWindow(BRect(20, 20, 219, 119), "Doomed", B_TITLED_WINDOW, B_NOT_CLOSABLE);
    auto* list = new BListView(BRect(5, 5, 100, 90), "list");
    // A list does not own its items; this one outlives the window.
    auto row = std::make_unique<BStringItem>("a row");
    list->AddItem(row.get());
    window->AddChild(list);
    window->Show();
    ASSERT_TRUE(WaitUntil([&] { return !xvfb.FindWindows("^Doomed$").empty(); }))
        << "the window never appeared";
    xvfb.Kill();
    bool asked = WaitUntil([&] { return app.quitRequests > 0; });
    bool ended = WaitUntil([&] { return ran.load(); });
    if (!ended)
        app.PostMessage(B_QUIT_REQUESTED);
    loop.join();
    EXPECT_TRUE(asked) << "the application was never asked to quit when the display went away";
    EXPECT_TRUE(ended) << "the application's loop never ended after the display went away";
    EXPECT_EQ(0, app.CountWindows()) << "a window stayed open after the display went away";
    // A window made afterwards is only data: nothing to show it on.
    auto* later = new BWindow(BRect(0, 0, 99, 99), "Later", B_TITLED_WINDOW, 0);
    later->Show();
    ASSERT_TRUE(later->Lock());
    later->Quit();
}
