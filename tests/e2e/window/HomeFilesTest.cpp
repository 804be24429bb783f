// What trundo leaves in the user's home once its window has been open and
// used: its settings file, and nothing else (the toolkit's own preferences
// included).

#include "ScreenPixels.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Every file and folder below the session's home and XDG folders.
std::set<std::string> FilesOfHome(TrundoSession& session)
{
    std::set<std::string> found;
    for (const std::string& root :
        { session.Home().Home(), session.Home().ConfigHome(), session.Home().DataHome() }) {
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            found.insert(entry.path().string());
    }
    return found;
}

}

TEST(HomeFiles, AfterTheWindowWasOpenAndSavedOnlyTheSettingsFileIsThere)
{
    TrundoSession session;
    // The first start opens the window by itself and writes the settings.
    session.Start();
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the first start opened no window";
    EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
    session.X().Xdotool({ "mousemove", std::to_string(kSave.x), std::to_string(kSave.y), "click", "1" });
    EXPECT_TRUE(WaitUntil([&] { return session.ConfigWindows().empty(); }))
        << "\"Save\" did not close the window";
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    EXPECT_TRUE(session.WaitForConfigWindow()) << "a further copy opened no window";
    session.Running().Stop();

    std::set<std::string> expected { session.Home().Home() + "/bin", session.Home().SettingsPath() };
    EXPECT_EQ(FilesOfHome(session), expected);
}
