// Files dragged from real file managers onto the real trundo's window with
// the mouse, as a person drags them: onto the text field, either list and a
// button. Unlike the test's own drag source, these file managers hold a
// pointer grab during the drag and offer the URIs under many types; the text
// field must take the file's path, or an application's signature, and never
// the raw URI: "Add" and "Save" then write exactly that.

#include "Files.h"
#include "ScreenPixels.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace editing;
using namespace std::chrono_literals;

namespace {

// Where the file manager's window is put: beside the configuration window,
// which stands at (50, 50) to (445, 330).
constexpr Point kManagerAt { 500, 350 };

struct FileManager {
    const char* name;
    std::vector<std::string> (*command)(const std::string& folder);
    // The first item's icon in a fresh icon view, in the manager's window.
    Point (*firstIcon)();
};

const FileManager kPcmanfm { "pcmanfm",
    [](const std::string& folder) {
        return std::vector<std::string> { "pcmanfm", "--no-desktop", folder };
    },
    [] {
        return Point { 207, 97 };
    } };

const FileManager kThunar { "thunar",
    [](const std::string& folder) {
        return std::vector<std::string> { "thunar", folder };
    },
    // Run as root, Thunar shows a warning bar above the view.
    [] {
        return Point { 223, geteuid() == 0 ? 145 : 108 };
    } };

enum class Item { FileWithSpace, DesktopEntry };

struct DropCase {
    const FileManager* manager;
    Item item;
    const char* target;
    Point where; // screen point of the drop
};

const DropCase kCases[] = {
    { &kPcmanfm, Item::FileWithSpace, "Field", kField },
    { &kPcmanfm, Item::DesktopEntry, "Field", kField },
    { &kPcmanfm, Item::FileWithSpace, "ProgramList", ProgramRow(3) },
    { &kPcmanfm, Item::DesktopEntry, "KeyList", KeyRow(3) },
    { &kPcmanfm, Item::FileWithSpace, "UseButton", kUse },
    { &kThunar, Item::FileWithSpace, "Field", kField },
    { &kThunar, Item::DesktopEntry, "Field", kField },
    { &kThunar, Item::DesktopEntry, "ProgramList", ProgramRow(3) },
    { &kThunar, Item::FileWithSpace, "KeyList", KeyRow(3) },
    { &kThunar, Item::DesktopEntry, "UseButton", kUse },
};

std::string CaseName(const DropCase& drop)
{
    return std::string(drop.manager->name) + (drop.item == Item::FileWithSpace ? "_File_" : "_DesktopEntry_")
        + drop.target;
}

void PrintTo(const DropCase& drop, std::ostream* out)
{
    *out << CaseName(drop);
}

// Presses at from, moves past the drag threshold and on to to in steps, as a
// hand does, and lets go there.
void Drag(TrundoSession& session, Point from, Point to)
{
    auto at = [](Point point) {
        return std::vector<std::string> { std::to_string(point.x), std::to_string(point.y) };
    };
    std::vector<std::string> press = { "mousemove" };
    for (const std::string& coordinate : at(from))
        press.push_back(coordinate);
    // The pacing of a person's drag, which the file manager needs to see as one.
    press.insert(press.end(), { "sleep", "0.2", "mousedown", "1", "sleep", "0.2" });
    session.X().Xdotool(press);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        Point point { from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps };
        session.X().Xdotool({ "mousemove", std::to_string(point.x), std::to_string(point.y) });
        // The pacing of the drag's moves.
        std::this_thread::sleep_for(40ms);
    }
    // A pause over the target before the release, as a person makes.
    std::this_thread::sleep_for(200ms);
    session.X().Xdotool({ "mouseup", "1" });
}

class FileManagerDrop : public testing::TestWithParam<DropCase> {
protected:
    TrundoSession m_session;
    WindowDriver m_driver { m_session };
};

}

TEST_P(FileManagerDrop, GivesThePathOrTheSignatureWhereverItLands)
{
    const DropCase& drop = GetParam();
    // The folder the manager shows holds the one item dragged.
    std::string folder;
    std::string expected;
    if (drop.item == Item::FileWithSpace) {
        folder = m_session.Home().Home() + "/drops";
        std::filesystem::create_directories(folder);
        expected = folder + "/target file.txt";
        WriteFile(expected, "a document\n");
    } else {
        folder = m_session.Home().DataHome() + "/applications";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/dropped-tool.desktop",
            "[Desktop Entry]\nType=Application\nName=Dropped tool\nExec=/bin/true\nTerminal=false\n");
        expected = "application/x-vnd.dropped-tool";
    }

    m_session.WriteSettings({});
    m_session.Start();
    ASSERT_TRUE(m_session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(m_driver.Open()) << "the configuration window never opened";

    // No session bus and no accessibility bus: nothing the manager starts
    // outlives it.
    Process manager(drop.manager->command(folder),
        { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent" }, { "NO_AT_BRIDGE", "1" } },
        m_session.Home().Root() + "/file-manager.out");
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto found = m_session.X().FindWindows("^drops$|^applications$|^(drops|applications) - Thunar$");
            if (!found.empty())
                window = found[0];
            return !found.empty();
        },
        15s))
        << drop.manager->name << " never showed its window:\n"
        << ReadFile(m_session.Home().Root() + "/file-manager.out").value_or("");
    m_session.X().Xdotool(
        { "windowmove", "--sync", window, std::to_string(kManagerAt.x), std::to_string(kManagerAt.y) });
    // The manager fills its view after it maps: the icon is there once its
    // place shows more than the view's background.
    Point icon = drop.manager->firstIcon();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ColoursIn({ kManagerAt.x + icon.x - 8, kManagerAt.y + icon.y - 8, 16, 16 }) > 1;
        },
        15s))
        << drop.manager->name << " never drew the item to drag";

    const ScreenRect fieldArea { kField.x - 60, kField.y - 4, 120, 8 };
    const int emptyField = ColoursIn(fieldArea);
    Drag(m_session, { kManagerAt.x + icon.x, kManagerAt.y + icon.y }, drop.where);
    // The drop ends in the field, which the window's looper fills: the empty
    // field shows text. (Reading the field back through the clipboard is no
    // use here: the manager's drag may still hold the pointer.)
    EXPECT_TRUE(WaitUntil([&] { return ColoursIn(fieldArea) > emptyField; }, 10s))
        << "dropped from " << drop.manager->name << " onto the " << drop.target << ", the field stayed empty";
    EXPECT_TRUE(
        m_session.X().Screenshot(std::string(SCREENSHOT_DIR) + "/dropped-" + CaseName(drop) + ".png"));

    ASSERT_EQ(m_session.ConfigWindows().size(), 1u) << "the drop closed the window (pressed a button?)";
    EXPECT_TRUE(manager.IsRunning()) << drop.manager->name << " ended during the drag";
    manager.Stop();

    // What the field took is what "Add" binds to None+F1 and "Save" writes.
    m_driver.Click(kAdd);
    ASSERT_TRUE(m_driver.ClickToClose(kSave)) << "\"Save\" did not close the window";
    const std::string settings = TrundoSession::SettingsBytes({ expected });
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(m_session.Home().SettingsPath()) == settings; }))
        << "dropped from " << drop.manager->name << " onto the " << drop.target << ", F1 was saved as \""
        << ReadFile(m_session.Home().SettingsPath()).value_or("").substr(0, 200).c_str() << "\" instead of \""
        << expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(Managers, FileManagerDrop, testing::ValuesIn(kCases),
    [](const auto& paramInfo) { return CaseName(paramInfo.param); });
