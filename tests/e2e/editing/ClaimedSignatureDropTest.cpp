// A dropped executable whose resources claim the signature of an
// application that a desktop entry provides, onto the real trundo's window:
// the drop only fills the text field, with the file's path (what would run),
// "Cancel" leaves every key as it was, and after "Save" the keys bound to
// the signature still start the desktop entry.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"
#include "XdndSource.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
using namespace editing;

namespace {

constexpr char kClaimedSignature[] = "application/x-vnd.trundo-droptest";

}

TEST(ClaimedSignatureDrop, NeverTakesOverTheDesktopEntrysKeys)
{
    TrundoSession session;
    // The drop target writes its launches into the same log as the markers.
    setenv("TRUNDO_DROPTEST_LOG", session.LogPath().c_str(), 1);
    const std::string entryProgram = session.Marker("desktop-entry");
    const std::string entry = session.Home().DataHome() + "/applications/trundo-droptest.desktop";
    std::filesystem::create_directories(session.Home().DataHome() + "/applications");
    WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Entry\nExec=" + entryProgram + "\n");
    session.WriteSettings({ kClaimedSignature, kClaimedSignature });
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";

    WindowDriver driver(session);
    auto dropTarget = [&] {
        unsigned long window = driver.WindowId();
        ASSERT_NE(window, 0ul);
        XdndOutcome outcome = XdndDrop(session.X().DisplayName(), window, 50 + kDropOnField.x,
            50 + kDropOnField.y, "text/uri-list", FileUri(DROP_TARGET) + "\r\n");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        EXPECT_TRUE(WaitUntil([&] { return driver.FieldText() == DROP_TARGET; }))
            << "the field does not show the dropped file's path but " << driver.FieldText();
    };

    // Dropped, then "Cancel": F1 still starts the desktop entry.
    ASSERT_TRUE(driver.Open());
    ASSERT_NO_FATAL_FAILURE(dropTarget());
    driver.Click(testsupport::kCancel);
    ASSERT_TRUE(driver.WaitForClose());
    ASSERT_TRUE(session.TapUntil("F1", [&] { return session.Launches().size() >= 1; }));
    EXPECT_EQ(session.Launches().back(), "desktop-entry");

    // Dropped for F3 and saved: F3 starts the file, F2 (bound to the
    // signature) still the entry.
    ASSERT_TRUE(driver.Open());
    // The pair first: the way to F3 passes F2, whose text fills the field.
    driver.PickPair(0, 2);
    ASSERT_NO_FATAL_FAILURE(dropTarget());
    driver.Click(kAdd);
    ASSERT_TRUE(driver.ClickToClose(kSave));
    std::vector<std::string> saved { kClaimedSignature, kClaimedSignature, DROP_TARGET };
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(session.Home().SettingsPath()) == TrundoSession::SettingsBytes(saved);
    })) << "the saved file does not bind F3 to the dropped file's path";
    ASSERT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 2; }));
    EXPECT_EQ(session.Launches().back(), "droptest");
    ASSERT_TRUE(session.TapUntil("F2", [&] { return session.Launches().size() >= 3; }));
    EXPECT_EQ(session.Launches().back(), "desktop-entry");
    unsetenv("TRUNDO_DROPTEST_LOG");
}
