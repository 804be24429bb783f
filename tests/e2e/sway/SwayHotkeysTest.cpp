// Trundo on a real headless sway, where it may read no keyboard and there is
// no shortcuts portal: it sets sway's own bindings to run "trundo --press
// KEY", from a path with spaces, quotes and a dollar sign, and keys typed
// through sway's virtual keyboard launch while a native Wayland window has
// the focus. The configuration window opens on the test's Xvfb (trundo's
// windows are X11 ones), so "Use" is clicked there as in every other test,
// while the keys stay sway's.

#include "Files.h"
#include "SharedBuild.h"
#include "SwayDesktop.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kNobody = 65534;
constexpr unsigned kNogroup = 65534;

// Slots: group × 13 + key.
constexpr int kF3 = 2;
constexpr int kF5 = 4;
constexpr int kF9 = 8;
constexpr int kShiftF3 = 13 + 2;
constexpr int kCtrlF3 = 26 + 2;

const char* const kSessionVariables[] = { "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE",
    "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP" };

size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

class SwayHotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "sway refuses root, and only root can start it as another user here";
        if (!SwayDesktop::Available())
            GTEST_SKIP() << "sway, swaymsg or wtype is not installed (tools/install-deps)";
        ASSERT_FALSE(TrundoForAnyUser().empty());

        // The program sway's bindings run lies where quoting matters.
        m_program = m_session.Home().Root() + "/it's a \"dir\" $HOME;,[x]\\y/app/trundo";
        fs::copy(fs::path(TrundoForAnyUser()).parent_path().parent_path(),
            fs::path(m_program).parent_path().parent_path(), fs::copy_options::recursive);

        std::vector<std::string> texts(39);
        texts[kF3] = m_session.Marker("none-F3");
        texts[kShiftF3] = m_session.Marker("shift-F3");
        texts[kCtrlF3] = m_session.Marker("ctrl-F3");
        texts[kF5] = m_session.Marker("trundo-F5");
        texts[kF9] = m_session.Marker("sentinel");
        m_useMarker = m_session.Marker("use-F7");
        m_session.WriteSettings(texts);
        // The user's own F5; F10 runs the sentinel through a trundo of its
        // own, as a binding of Trundo's left behind would run F3.
        std::vector<std::string> config { "bindsym F5 exec " + m_session.Marker("user-F5"),
            "bindsym F10 exec " + TrundoForAnyUser() + " --press F9" };
        m_session.RunAsUser(kNobody, kNogroup);

        m_sway = std::make_unique<SwayDesktop>(m_session.Home().Root() + "/sway", kNobody, kNogroup, config);
        ASSERT_TRUE(m_sway->Ready()) << "sway did not start:\n" << m_sway->Log();

        // What sway's session gives its programs: no portal on a bus that is
        // not there, no input device to read.
        setenv("WAYLAND_DISPLAY", m_sway->WaylandDisplay().c_str(), 1);
        setenv("SWAYSOCK", m_sway->IpcSocket().c_str(), 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_session.Home().Root() + "/no-bus").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        m_session.Start(m_program);
        ASSERT_TRUE(m_session.WaitUntilListening(10s)) << Output();
        ASSERT_TRUE(WaitUntil([this] { return Output().find("F5 is not bound") != std::string::npos; }, 10s))
            << "trundo never said it left F5 to sway's config:\n"
            << Output();
        ASSERT_TRUE(m_sway->OpenFocusedWindow()) << "no Wayland window took the focus:\n" << m_sway->Log();
    }

    void TearDown() override
    {
        for (const char* name : kSessionVariables)
            unsetenv(name);
    }

    // Whether no program of the session's bin folder runs: the launches have
    // written their lines.
    bool NoProgramRuns()
    {
        return testsupport::Run({ "pgrep", "-f", m_session.Home().Home() + "/bin/" }) != 0;
    }

    std::string Output() const { return ReadFile(m_session.OutputPath()).value_or(""); }

    // Taps key through sway until effect holds: sway's bindings are set in
    // the background, so the first tap after a change may come before them.
    bool TapUntil(const std::vector<std::string>& wtype, const std::function<bool()>& effect)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (!m_sway->Wtype(wtype))
                return false;
            if (WaitUntil(effect, 2s))
                return true;
        }
        return false;
    }

    // The sentinel F9, a binding of trundo's like the others, pressed after
    // the keys under test: once its line is there and no program of the
    // session runs, whatever those keys started has written its line.
    bool PassBarrier()
    {
        size_t before = Count(m_session.Launches(), "sentinel");
        return TapUntil({ "-k", "F9" }, [&] { return Count(m_session.Launches(), "sentinel") > before; })
            && WaitUntil([this] { return NoProgramRuns(); }, 10s);
    }

    TrundoSession m_session;
    std::unique_ptr<SwayDesktop> m_sway;
    std::string m_program;
    std::string m_useMarker;
};

}

TEST_F(SwayHotkeys, EachKeyLaunchesOnceAHeldKeyOnceAndTheUsersKeyStaysTheirs)
{
    EXPECT_EQ(Output().find("trundo: reading the keys through sway's own shortcuts"), 0u)
        << "the first line says how the keys are read:\n"
        << Output();
    EXPECT_EQ(Output().find("/dev/input"), std::string::npos) << Output();

    ASSERT_TRUE(TapUntil({ "-k", "F3" }, [&] { return Count(m_session.Launches(), "none-F3") >= 1; }))
        << "F3 launched nothing:\n"
        << Output();
    // A tap in the pulse that sees the previous key's release is not seen,
    // as on any keyboard: each key is tapped until it launches.
    EXPECT_TRUE(TapUntil({ "-M", "shift", "-k", "F3", "-m", "shift" }, [&] {
        return Count(m_session.Launches(), "shift-F3") == 1;
    })) << Output();
    EXPECT_TRUE(TapUntil({ "-M", "ctrl", "-k", "F3", "-m", "ctrl" }, [&] {
        return Count(m_session.Launches(), "ctrl-F3") == 1;
    })) << Output();
    EXPECT_TRUE(m_sway->Wtype({ "-k", "F5" }));
    EXPECT_TRUE(WaitUntil([&] { return Count(m_session.Launches(), "user-F5") == 1; }, 5s))
        << "the user's own F5 of sway's config no longer runs";

    // A hold of two seconds is the case itself. Like a tap, a press in the
    // pulse that sees the previous key's release is not seen: a hold that
    // launched nothing is held again.
    size_t pressesBefore = Count(m_session.Launches(), "none-F3");
    for (int attempt = 0; attempt < 4 && Count(m_session.Launches(), "none-F3") == pressesBefore; ++attempt) {
        EXPECT_TRUE(m_sway->Wtype({ "-P", "F3" }));
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(m_sway->Wtype({ "-p", "F3" }));
        WaitUntil([&] { return Count(m_session.Launches(), "none-F3") > pressesBefore; }, 2s);
    }

    ASSERT_TRUE(PassBarrier()) << Output();
    std::vector<std::string> launches = m_session.Launches();
    EXPECT_EQ(Count(launches, "none-F3"), pressesBefore + 1) << "the hold did not launch once";
    EXPECT_EQ(Count(launches, "shift-F3"), 1u);
    EXPECT_EQ(Count(launches, "ctrl-F3"), 1u);
    EXPECT_EQ(Count(launches, "user-F5"), 1u);
    EXPECT_EQ(Count(launches, "trundo-F5"), 0u) << "trundo took F5 from the user's config";
}

TEST_F(SwayHotkeys, UseBindsANewKeyAtOnceAndAReloadKeepsTrundosKeys)
{
    editing::WindowDriver driver(m_session);
    ASSERT_TRUE(driver.Open()) << Output();
    driver.PickPair(0, 6);
    driver.TypeIntoField(m_useMarker);
    driver.Click(editing::kAdd);
    driver.Click(editing::kUse);
    ASSERT_TRUE(driver.WaitForClose()) << Output();
    EXPECT_TRUE(TapUntil({ "-k", "F7" }, [&] { return Count(m_session.Launches(), "use-F7") == 1; }))
        << "F7, bound with Use, launched nothing:\n"
        << Output();

    // A reload drops every binding made at run time; trundo sets them again.
    ASSERT_EQ(m_sway->Swaymsg({ "reload" }), 0);
    EXPECT_TRUE(TapUntil({ "-k", "F7" }, [&] { return Count(m_session.Launches(), "use-F7") == 2; }))
        << "F7 launched nothing after sway's config was reloaded:\n"
        << Output();
    EXPECT_TRUE(m_sway->Running()) << m_sway->Log();
}

TEST_F(SwayHotkeys, AfterQuitSwayStartsNothingOfTrundos)
{
    ASSERT_TRUE(TapUntil({ "-k", "F3" }, [&] { return Count(m_session.Launches(), "none-F3") == 1; }))
        << Output();
    // SIGTERM ends trundo as its window's Quit does.
    m_session.Running().Signal(SIGTERM);
    ASSERT_EQ(m_session.Running().Wait(10s), std::optional<int>(0)) << Output();

    // With no copy running, "trundo --press F3" would launch F3's binding
    // itself: a binding left in sway shows as a launch. F10 runs the sentinel
    // the same way, after it.
    EXPECT_TRUE(m_sway->Wtype({ "-k", "F3" }));
    ASSERT_TRUE(TapUntil({ "-k", "F10" }, [&] { return Count(m_session.Launches(), "sentinel") >= 1; }))
        << m_sway->Log();
    ASSERT_TRUE(WaitUntil([this] { return NoProgramRuns(); }, 10s));
    EXPECT_EQ(Count(m_session.Launches(), "none-F3"), 1u) << "sway still ran trundo's F3 after it quit";
}
