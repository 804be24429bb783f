// A Trundo that only scans keys maps neither the toolkit nor GIO: they load
// with the first window and the first desktop-entry launch, and everything
// works the same once they have.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Whether the process maps a library whose file name starts with name.
bool Maps(const Process& process, const std::string& name)
{
    std::string maps = ReadFile("/proc/" + std::to_string(process.Pid()) + "/maps").value_or("");
    return maps.find("/" + name) != std::string::npos;
}

// F3 starts a program by its path, F4 a desktop entry by its signature.
std::vector<std::string> PathAndEntryBindings(TrundoSession& session)
{
    std::vector<std::string> texts(39);
    texts[2] = session.Marker("program");
    const std::string entryProgram = session.Marker("entry");
    const std::string entry = session.Home().DataHome() + "/applications/trundo-firstuse.desktop";
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
    WriteFile(entry, "[Desktop Entry]\nType=Application\nName=First use\nExec=" + entryProgram + "\n");
    texts[3] = "application/x-vnd.trundo-firstuse";
    return texts;
}

constexpr const char* kToolkit = "libfltk";
constexpr const char* kGio = "libgio-2.0";
constexpr const char* kGlib = "libglib-2.0";

}

TEST(LoadOnFirstUse, ToolkitAndGioLoadWithTheirFirstUseOnly)
{
    TrundoSession session;
    session.WriteSettings(PathAndEntryBindings(session));
    Process& trundo = session.Start();
    ASSERT_TRUE(session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    ASSERT_TRUE(trundo.IsRunning());

    EXPECT_FALSE(Maps(trundo, kToolkit)) << "an idle trundo maps the toolkit";
    EXPECT_FALSE(Maps(trundo, kGlib)) << "an idle trundo maps GLib";

    session.X().Xdotool({ "key", "F3" });
    ASSERT_TRUE(session.WaitForLaunches(1)) << "F3 started nothing";
    EXPECT_FALSE(Maps(trundo, kGlib)) << "starting a program by its path loaded GLib";
    // A key goes on counting as held until a pulse has seen every key up.
    std::this_thread::sleep_for(300ms);

    session.X().Xdotool({ "key", "F4" });
    ASSERT_TRUE(session.WaitForLaunches(2))
        << "F4 did not start the desktop entry; trundo said: " << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(Maps(trundo, kGio));
    EXPECT_FALSE(Maps(trundo, kToolkit)) << "a launch loaded the toolkit";

    EXPECT_EQ(session.RunFurtherCopy(), 0);
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the window did not open";
    EXPECT_TRUE(Maps(trundo, kToolkit));

    // Both modules stay, and the keys go on working with the window open.
    std::this_thread::sleep_for(300ms);
    session.X().Xdotool({ "key", "F4" });
    EXPECT_TRUE(session.WaitForLaunches(3));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "program", "entry", "entry" }));
    EXPECT_TRUE(trundo.IsRunning());
}

TEST(LoadOnFirstUse, MissingModulesCostTheirPartOnly)
{
    TrundoSession session;
    session.WriteSettings(PathAndEntryBindings(session));
    // A copy of trundo with no module folder beside it, as a broken
    // installation would leave it.
    const std::string alone = session.Home().Root() + "/alone/bin/trundo";
    std::filesystem::create_directories(std::filesystem::path(alone).parent_path());
    std::filesystem::copy_file(TRUNDO_BINARY, alone);
    Process& trundo = session.Start(alone);
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(trundo.IsRunning());

    EXPECT_EQ(session.RunFurtherCopy(), 0);
    EXPECT_FALSE(session.WaitForConfigWindow(1500ms)) << "a window opened without its module";
    session.X().Xdotool({ "key", "F4" });
    // The failed window load shows nothing but its line on stderr: a settle, and a tap interval before F3.
    std::this_thread::sleep_for(600ms);
    session.X().Xdotool({ "key", "F3" });
    EXPECT_TRUE(session.WaitForLaunches(1)) << "F3 started nothing";
    // A second launch shows only as a further line: a settle.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(session.Launches(), std::vector<std::string> { "program" });
    EXPECT_TRUE(trundo.IsRunning());

    std::string said = ReadFile(session.OutputPath()).value_or("");
    for (const char* module : { "libtrundo-windows.so", "libdesktop-gio.so" })
        EXPECT_NE(said.find(std::string("cannot load the module ") + module), std::string::npos) << said;
}
