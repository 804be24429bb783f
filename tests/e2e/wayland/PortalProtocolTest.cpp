// The real trundo against a stand-in portal (FakePortal.c) for what a real
// desktop seldom does on demand: hand over an activation token, send another
// session's signals, refuse a session or the shortcuts, close the session.
// The session is a Wayland one by its variables; its X server, which only
// the window would use, is the session's Xvfb.

#include "Counts.h"
#include "Files.h"
#include "SessionBus.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class PortalProtocol : public testing::Test {
protected:
    enum class XDisplay { Given, Unset };

    // Starts the bus, the stand-in portal with arguments, and trundo with
    // F3 and Shift+F3 bound to markers that record the tokens they got.
    void StartWith(std::vector<std::string> portalArguments, XDisplay display = XDisplay::Given)
    {
        m_bus = std::make_unique<SessionBus>(m_session.Home().Root() + "/bus");
        ASSERT_FALSE(m_bus->Address().empty()) << "the session bus did not start";
        portalArguments.insert(portalArguments.begin(), FAKE_PORTAL_PROGRAM);
        m_portal = std::make_unique<Process>(portalArguments,
            std::map<std::string, std::string> { { "DBUS_SESSION_BUS_ADDRESS", m_bus->Address() } },
            m_session.Home().Root() + "/portal.log");
        ASSERT_TRUE(m_bus->WaitForName(kPortalName, true, 10s)) << "the stand-in portal did not start";

        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->Address().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wayland-stand-in", 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        std::vector<std::string> texts(39);
        texts[2] = TokenMarker("none-F3");
        texts[13 + 2] = TokenMarker("shift-F3");
        m_session.WriteSettings(texts);
        if (display == XDisplay::Unset)
            unsetenv("DISPLAY");
        m_session.Start();
        setenv("DISPLAY", m_session.X().DisplayName().c_str(), 1);
    }

    void TearDown() override
    {
        for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE" })
            unsetenv(name);
    }

    std::string TokenMarker(const std::string& name)
    {
        std::string path = m_session.Home().Home() + "/bin/" + name;
        WriteExecutable(path,
            "#!/bin/sh\necho \"" + name + " [$XDG_ACTIVATION_TOKEN] [$DESKTOP_STARTUP_ID]\" >> '"
                + m_session.LogPath() + "'\n");
        return path;
    }

    bool WaitForBinding()
    {
        return WaitUntil(
            [&] {
                auto answer
                    = m_bus->Call(kPortalName, kPortalPath, "org.trundo.test.FakePortal.BoundShortcuts");
                return answer && answer->find("uint32 48") != std::string::npos;
            },
            10s);
    }

    bool Portal(const std::string& method, const std::vector<std::string>& arguments = {})
    {
        return m_bus->Call(kPortalName, kPortalPath, "org.trundo.test.FakePortal." + method, arguments)
            .has_value();
    }

    void Tap(const std::string& id, const std::string& token = "")
    {
        ASSERT_TRUE(Portal("Activate", { "string:" + id, "string:" + token }));
        ASSERT_TRUE(Portal("Deactivate", { "string:" + id }));
    }

    Lines LaunchesAfterSettling()
    {
        // The fake portal's signals have no sentinel after them: a settle of six pulses.
        std::this_thread::sleep_for(600ms);
        return m_session.Launches();
    }

    std::string Output() const { return ReadFile(m_session.OutputPath()).value_or(""); }

    TrundoSession m_session;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<Process> m_portal;
};

}

// Without an X display the portal still gives the keys, so the start goes
// ahead instead of ending for want of a display.
TEST_F(PortalProtocol, AWaylandSessionWithoutAnXDisplayStartsAndReadsTheKeysThroughThePortal)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}, XDisplay::Unset));
    ASSERT_TRUE(WaitForBinding()) << "trundo bound no shortcuts\n" << Output();
    EXPECT_TRUE(m_session.Running().IsRunning()) << Output();
    Tap("f3");
    EXPECT_TRUE(m_session.WaitForLaunches(1)) << "f3 launched nothing\n" << Output();
    EXPECT_EQ(Count(Output(), "cannot open display"), 0u) << Output();
}

TEST_F(PortalProtocol, APressHandsTheDesktopsTokenToTheProgramItStarts)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(WaitForBinding()) << "trundo bound no shortcuts\n" << Output();
    Tap("f3", "token-of-the-press");
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "f3 launched nothing\n" << Output();
    // A tap interval: a press counts as new only at a pulse after one that saw every key up.
    std::this_thread::sleep_for(300ms);
    // A press without a token lends none from before.
    Tap("shift-f3");
    ASSERT_TRUE(m_session.WaitForLaunches(2)) << "shift-f3 launched nothing\n" << Output();
    EXPECT_EQ(LaunchesAfterSettling(),
        (Lines { "none-F3 [token-of-the-press] [token-of-the-press]", "shift-F3 [] []" }));
}

TEST_F(PortalProtocol, SignalsOfOtherSessionsAndRepeatsStartNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(WaitForBinding()) << "trundo bound no shortcuts\n" << Output();
    ASSERT_TRUE(Portal("ActivateElsewhere", { "string:f3" }));
    // A release that had no press, and a held key's repeats.
    ASSERT_TRUE(Portal("Deactivate", { "string:f3" }));
    for (int repeat = 0; repeat < 5; ++repeat)
        ASSERT_TRUE(Portal("Activate", { "string:f3", "string:" }));
    ASSERT_TRUE(Portal("Deactivate", { "string:f3" }));
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3 [] []" });
}

TEST_F(PortalProtocol, ARefusedSessionOrBindingIsSaidOnceAndTrundoGoesOn)
{
    for (const char* refusal : { "--refuse-session", "--refuse-bind" }) {
        SCOPED_TRACE(refusal);
        TrundoSession& session = m_session;
        ASSERT_NO_FATAL_FAILURE(StartWith({ refusal }));
        EXPECT_TRUE(WaitUntil([&] { return Count(Output(), "the keys are not bound") == 1; }))
            << "trundo did not say the portal refused\n"
            << Output();
        EXPECT_TRUE(session.Running().IsRunning());
        EXPECT_EQ(session.RunFurtherCopy(10s), 0);
        EXPECT_TRUE(session.WaitForConfigWindow()) << "no window after the refusal\n" << Output();
        EXPECT_EQ(Count(Output(), "the keys are not bound"), 1u) << Output();
        session.Running().Stop();
        m_portal.reset();
        m_bus.reset();
        std::filesystem::remove(session.OutputPath());
    }
}

TEST_F(PortalProtocol, AClosedSessionIsSaidOnceAndItsKeysStop)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(WaitForBinding()) << "trundo bound no shortcuts\n" << Output();
    Tap("f3");
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "f3 launched nothing\n" << Output();
    // A second launch shows only as a further line: a settle.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Portal("CloseSession"));
    ASSERT_TRUE(WaitUntil([&] { return Count(Output(), "closed the GlobalShortcuts session") == 1; }))
        << "trundo did not say the session closed\n"
        << Output();
    Tap("f3");
    EXPECT_EQ(LaunchesAfterSettling(), Lines { "none-F3 [] []" });
    EXPECT_TRUE(m_session.Running().IsRunning());
}

// A portal not ready at login, or a dialog dismissed once: trundo asks again
// and its keys work once the portal agrees, with the refusal said once as
// it was.
TEST_F(PortalProtocol, ARefusalIsAskedAgainUntilThePortalBindsTheKeys)
{
    struct Row {
        const char* refusal;
        const char* said;
    };
    for (Row row : { Row { "--refuse-session-once", "the desktop refused it or failed" },
             Row { "--refuse-bind-once", "the desktop did not bind the shortcuts" } }) {
        SCOPED_TRACE(row.refusal);
        ASSERT_NO_FATAL_FAILURE(StartWith({ row.refusal }));
        ASSERT_TRUE(WaitForBinding()) << "trundo did not ask again\n" << Output();
        Tap("f3");
        ASSERT_TRUE(m_session.WaitForLaunches(1)) << "f3 launched nothing once bound\n" << Output();
        std::string output = Output();
        EXPECT_EQ(Count(output, "the keys are not bound"), 1u) << output;
        EXPECT_EQ(Count(output, row.said), 1u) << output;
        EXPECT_EQ(Count(output, "answer 0"), 0u) << output;
        EXPECT_EQ(Count(output, "has bound the keys now"), 1u) << output;
        m_session.Running().Stop();
        m_portal.reset();
        m_bus.reset();
        std::filesystem::remove(m_session.OutputPath());
        std::filesystem::remove(m_session.LogPath());
    }
}

// Some desktops send Activated for a press and never Deactivated: each
// press still launches once, and no key stays down to block the others.
TEST_F(PortalProtocol, ADesktopThatNeverSendsDeactivatedLaunchesOncePerPress)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(WaitForBinding()) << "trundo bound no shortcuts\n" << Output();
    auto press = [&](const char* id, size_t launches) {
        ASSERT_TRUE(Portal("Activate", { std::string("string:") + id, "string:" }));
        ASSERT_TRUE(m_session.WaitForLaunches(launches)) << id << " launched nothing\n" << Output();
    };
    ASSERT_NO_FATAL_FAILURE(press("f3", 1));
    // A person's next presses, one after the other; the first pause is
    // longer than a desktop's delay before a held key repeats.
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(press("f3", 2));
    std::this_thread::sleep_for(300ms); // a person's interval between two presses
    ASSERT_NO_FATAL_FAILURE(press("shift-f3", 3));
    std::this_thread::sleep_for(300ms); // the same interval
    ASSERT_NO_FATAL_FAILURE(press("f3", 4));
    std::this_thread::sleep_for(300ms); // the same interval
    // A last press, so that anything launched twice would show before it.
    ASSERT_NO_FATAL_FAILURE(press("shift-f3", 5));
    EXPECT_EQ(m_session.Launches(),
        (Lines { "none-F3 [] []", "none-F3 [] []", "shift-F3 [] []", "none-F3 [] []", "shift-F3 [] []" }));
}

// A desktop that binds what CreateSession names (KDE opens its settings at
// every BindShortcuts) is asked what it has, at every start, and is not
// asked to bind.
TEST_F(PortalProtocol, ShortcutsTheDesktopListsAreNotBoundAgain)
{
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(StartWith({ "--bind-at-create" }));
        ASSERT_TRUE(WaitForBinding()) << "trundo named no shortcuts\n" << Output();
        // Its keys work once it has asked, so it has decided by then.
        Tap("f3");
        ASSERT_TRUE(m_session.WaitForLaunches(1)) << "f3 launched nothing\n" << Output();
        auto calls = [&](const char* method) {
            return m_bus->Call(kPortalName, kPortalPath, "org.trundo.test.FakePortal.Calls",
                { std::string("string:") + method });
        };
        EXPECT_NE(calls("ListShortcuts").value_or("").find("uint32 1\n"), std::string::npos);
        EXPECT_NE(calls("BindShortcuts").value_or("").find("uint32 0\n"), std::string::npos);
        m_session.Running().Stop();
        m_portal.reset();
        m_bus.reset();
        std::filesystem::remove(m_session.OutputPath());
        std::filesystem::remove(m_session.LogPath());
    }
}
