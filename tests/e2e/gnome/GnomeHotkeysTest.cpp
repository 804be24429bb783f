// Hotkeys on GNOME Shell 43, where no program may read the keyboard and the
// desktop has no shortcuts portal: the real trundo sets GNOME's custom
// shortcuts, gsd-media-keys runs "trundo --press KEY" on each, and the
// running copy launches. GNOME's key repeat is on, as it is out of the box,
// so a held key runs the command at every repeat. Marker programs record
// what each press started. A press takes a longer way than the desktop's
// probe (gsd starts "trundo --press", which hands the press to the running
// copy, whose next pulse launches), so what shows that nothing more followed
// is a sentinel key of trundo's own: its press comes after the others the
// same way.

#include "GnomeDesktop.h"

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;
namespace keys = gnomekeys;

constexpr int kF3Slot = 2;
constexpr int kShiftF3Slot = 13 + 2;
constexpr int kCtrlF3Slot = 26 + 2;
constexpr int kSentinelSlot = 10; // F11 alone
// A tap interval around the sentinel's press. Trundo counts a press as held
// until GNOME's repeat delay (and its slack) shows no repeat came, takes a
// press that comes about one delay after another for that one's repeat
// until a repeat interval has passed, and takes a new press only at a pulse
// after one that saw every key up: so the sentinel's press must fall into
// no press before it, and no press after it into the sentinel's. The delay,
// the slack, then two and a half of trundo's pulses.
constexpr auto kTapInterval = 500ms + 125ms + 250ms;

std::string Down(int code)
{
    return "+" + std::to_string(code);
}
std::string Up(int code)
{
    return "-" + std::to_string(code);
}
// A pause inside an injected sequence: how long a key is held, which is
// what the sequence is about.
std::string Pause(int milliseconds)
{
    return "~" + std::to_string(milliseconds);
}

bool ListsTrundos(const Lines& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), CustomShortcutPath(id)) != list.end();
}

class GnomeHotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = GnomeDesktop::MissingPart())
            GTEST_SKIP() << "the GNOME tests need GNOME Shell, and " << *missing;
        // An X server of its own for the configuration window: the desktop
        // runs without XWayland.
        m_session = std::make_unique<TrundoSession>(RuntimeDir::Set, Screen::Xvfb);
        m_desktop = std::make_unique<GnomeDesktop>(m_session->Home().Root() + "/desktop");
        ASSERT_FALSE(m_desktop->Failure()) << *m_desktop->Failure();
        ASSERT_TRUE(m_desktop->AddCustomShortcut("custom0", "Terminal", "<Super>t", "gnome-terminal"));
        m_userDump = m_desktop->Dump();

        std::vector<std::string> texts(39);
        texts[kF3Slot] = m_session->Marker("f3");
        texts[kShiftF3Slot] = m_session->Marker("shift-f3");
        texts[kCtrlF3Slot] = m_session->Marker("ctrl-f3");
        m_sentinelLog = m_session->Home().Root() + "/sentinel.log";
        texts[kSentinelSlot] = m_session->Home().Home() + "/bin/sentinel";
        WriteExecutable(texts[kSentinelSlot], "#!/bin/sh\necho passed >> '" + m_sentinelLog + "'\n");
        m_session->WriteSettings(texts);
        m_session->Start(TRUNDO_BINARY, { { "TRUNDO_KEYBOARD", "desktop" } });
        ASSERT_TRUE(WaitUntil(
            [&] {
                Lines list = m_desktop->CustomShortcutList();
                return ListsTrundos(list, "trundo-f3") && ListsTrundos(list, "trundo-shift-f3")
                    && ListsTrundos(list, "trundo-ctrl-f3") && ListsTrundos(list, "trundo-f11");
            },
            20s))
            << "trundo never set its custom shortcuts\n"
            << Output();
        ASSERT_TRUE(m_desktop->Settle(Bin())) << "gsd-media-keys never ran the probe";
    }

    std::string Bin() const { return m_session->Home().Home() + "/bin/"; }
    // trundo's lines, then those of the commands gsd ran ("trundo --press").
    std::string Output() const
    {
        return ReadFile(m_session->OutputPath()).value_or("") + "gsd-media-keys:\n"
            + ReadFile(m_session->Home().Root() + "/desktop/gsd-media-keys.log").value_or("");
    }

    size_t SentinelRuns() const
    {
        std::string text = ReadFile(m_sentinelLog).value_or("");
        return size_t(std::count(text.begin(), text.end(), '\n'));
    }

    // Taps the sentinel until trundo has launched its program once more,
    // then waits until no press is on its way and no marker runs.
    bool PassSentinel()
    {
        std::this_thread::sleep_for(kTapInterval);
        size_t before = SentinelRuns();
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_desktop->Tap(keys::kF11))
                return false;
            if (WaitUntil([&] { return SentinelRuns() > before; }, 1s)) {
                std::string pressing = std::string(TRUNDO_BINARY) + '\0' + "--press";
                bool ended = WaitUntil([&] { return !ProcessesRun(pressing) && !ProcessesRun(Bin()); }, 10s);
                std::this_thread::sleep_for(kTapInterval);
                return ended;
            }
        }
        return false;
    }

    // Sends steps, then passes the sentinel: the log then holds what they
    // started.
    void Press(const std::vector<std::string>& steps)
    {
        ASSERT_EQ(m_desktop->Keys(steps).size(),
            size_t(std::count_if(
                steps.begin(), steps.end(), [](const std::string& step) { return step[0] != '~'; })))
            << "the keys could not be sent";
        ASSERT_TRUE(PassSentinel()) << "trundo never launched the sentinel after the keys\n" << Output();
    }

    std::unique_ptr<TrundoSession> m_session;
    std::unique_ptr<GnomeDesktop> m_desktop;
    std::string m_userDump;
    std::string m_sentinelLog;
};

TEST_F(GnomeHotkeys, EachBoundKeyLaunchesOnceAndQuitLeavesOnlyTheUsersShortcuts)
{
    Press({ Down(keys::kF3), Pause(30), Up(keys::kF3) });
    Press({ Down(keys::kLeftShift), Down(keys::kF3), Pause(30), Up(keys::kF3), Up(keys::kLeftShift) });
    Press({ Down(keys::kLeftCtrl), Down(keys::kF3), Pause(30), Up(keys::kF3), Up(keys::kLeftCtrl) });
    EXPECT_EQ(m_session->Launches(), (Lines { "f3", "shift-f3", "ctrl-f3" })) << Output();

    // SIGTERM ends trundo as Quit does.
    m_session->Running().Signal(SIGTERM);
    ASSERT_TRUE(m_session->Running().Wait(15s)) << "trundo did not end\n" << Output();
    ASSERT_TRUE(m_desktop->TakeOutProbe());
    EXPECT_EQ(m_desktop->Dump(), m_userDump) << Output();
}

TEST_F(GnomeHotkeys, AHeldKeyLaunchesOnceWhileTapsHalfASecondApartLaunchEach)
{
    // The hold is what this case is about: two seconds, through GNOME's
    // repeat (500 ms, then every 30 ms), which runs the command each time.
    Press({ Down(keys::kF3), Pause(2000), Up(keys::kF3) });
    EXPECT_EQ(m_session->Launches(), Lines { "f3" }) << Output();

    // Three taps half a second apart, as a person makes them: the pause is
    // the case.
    Press({ Down(keys::kF3), Pause(30), Up(keys::kF3), Pause(500), Down(keys::kF3), Pause(30), Up(keys::kF3),
        Pause(500), Down(keys::kF3), Pause(30), Up(keys::kF3) });
    EXPECT_EQ(m_session->Launches(), (Lines { "f3", "f3", "f3", "f3" })) << Output();
}

TEST_F(GnomeHotkeys, SaveSetsTheShortcutsOfTheNewTable)
{
    editing::WindowDriver driver(*m_session);
    ASSERT_TRUE(driver.Open()) << Output();
    // F5 gets a program; Shift+F3 loses its own.
    driver.PickPair(0, 4);
    driver.TypeIntoField(m_session->Marker("f5"));
    driver.Click(editing::kAdd);
    driver.PickPair(1, 2);
    driver.Click(editing::kDelete);
    driver.Click(editing::kSave);
    ASSERT_TRUE(driver.WaitForClose());
    ASSERT_TRUE(WaitUntil(
        [&] {
            Lines list = m_desktop->CustomShortcutList();
            return ListsTrundos(list, "trundo-f5") && !ListsTrundos(list, "trundo-shift-f3");
        },
        10s))
        << "Save did not set the shortcuts of the new table\n"
        << m_desktop->Dump() << Output();

    ASSERT_TRUE(m_desktop->Settle(Bin()));
    Press({ Down(keys::kF5), Pause(30), Up(keys::kF5) });
    Press({ Down(keys::kLeftShift), Down(keys::kF3), Pause(30), Up(keys::kF3), Up(keys::kLeftShift) });
    EXPECT_EQ(m_session->Launches(), Lines { "f5" }) << Output();
}

}
