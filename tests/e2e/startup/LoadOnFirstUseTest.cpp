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
    // A key goes on counting as held until a pulse has seen every key up:
    // a tap before that pulse is tapped again.
    ASSERT_TRUE(session.TapUntil("F4", [&] { return session.Launches().size() >= 2; }))
        << "F4 did not start the desktop entry; trundo said: " << ReadFile(session.OutputPath()).value_or("");
    EXPECT_TRUE(Maps(trundo, kGio));
    EXPECT_FALSE(Maps(trundo, kToolkit)) << "a launch loaded the toolkit";

    EXPECT_EQ(session.RunFurtherCopy(), 0);
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the window did not open";
    EXPECT_TRUE(Maps(trundo, kToolkit));

    // Both modules stay, and the keys go on working with the window open.
    EXPECT_TRUE(session.TapUntil("F4", [&] { return session.Launches().size() >= 3; }));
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

    auto said = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    auto saidCannotLoad = [&](const std::string& module) {
        return said().find("cannot load the module " + module) != std::string::npos;
    };
    // Each failed load says so on stderr, and that is all it does; the
    // start that was not served says so and fails.
    EXPECT_EQ(session.RunFurtherCopy(), 1);
    EXPECT_TRUE(WaitUntil([&] { return saidCannotLoad("libtrundo-windows.so"); })) << said();
    EXPECT_TRUE(session.ConfigWindows().empty()) << "a window opened without its module";
    EXPECT_TRUE(session.TapUntil("F4", [&] { return saidCannotLoad("libdesktop-gio.so"); })) << said();
    EXPECT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 1; }))
        << "F3 started nothing";
    // F3 again: a late launch of F4, or a second of F3, would stand before it.
    EXPECT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 2; }))
        << "F3 started nothing";
    EXPECT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "program", "program" }));
    EXPECT_TRUE(trundo.IsRunning());
}
