// A machine with a great many input devices: a folder of a thousand event
// nodes and more (FIFOs standing in for them, as in EvdevHotkeyTest.cpp) with the
// usual limit of 1024 descriptors. Trundo reads a bounded number of them and
// keeps the descriptors it needs itself: keys launch, the window opens and
// logind is still followed.

#include "Counts.h"
#include "FakeLogin.h"
#include "FifoKeyboard.h"
#include "Files.h"
#include "SlotNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <linux/input-event-codes.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

constexpr int kNodeCount = 1100;

// The limit a login session gives its programs, for the children started
// while it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(soft, m_saved.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved {};
};

std::string NodeName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "event%04d", number);
    return name;
}

}

TEST(ManyDevices, AThousandEventNodesLeaveTheKeysTheWindowAndTheSessionWorking)
{
    TrundoSession session;
    session.WriteSettings(SlotMarkers(session));
    std::string folder = MakeInputFolder(session.Home().Root());
    // The first node in name order is the keyboard the test types on.
    FifoKeyboard keyboard(folder, NodeName(0));
    for (int number = 1; number < kNodeCount; ++number)
        ASSERT_EQ(mkfifo((folder + "/" + NodeName(number)).c_str(), 0600), 0);
    FakeLogin login(session.Home().Root());
    {
        DescriptorLimit limit(1024);
        session.Start(TRUNDO_BINARY,
            { { "TRUNDO_KEYBOARD", "evdev" }, { "TRUNDO_TEST_INPUT_FOLDER", folder },
                { "DBUS_SYSTEM_BUS_ADDRESS", login.Address() }, { "XDG_VTNR", "" } });
    }
    auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
    ASSERT_TRUE(keyboard.Connect()) << "trundo never opened the keyboard: " << output();

    // F1 is tapped until it launches: the keyboard is read and logind has
    // said the session is in front.
    ASSERT_TRUE(keyboard.TapUntil(
        KEY_F1, [&] { return !session.Launches().empty() || !session.Running().IsRunning(); }, 0, 500ms, 20))
        << "F1 never launched: " << output();
    ASSERT_TRUE(session.Running().IsRunning()) << "trundo ended: " << output();
    EXPECT_NE(output().find("nor any further one"), std::string::npos) << output();
    EXPECT_EQ(output().find("cannot be loaded"), std::string::npos) << output();

    // Locked: nothing counts; F2 tells when the lock has come. The unlock
    // and a further key are the barrier.
    login.SetLocked(true);
    ASSERT_TRUE(keyboard.WaitUntilRefused(KEY_F2, 0,
        [&] {
            WaitUntil([&] { return !session.ProgramsRunning(); }, 10s);
            return session.Launches().size();
        }))
        << "keys went on counting after the lock: " << output();
    keyboard.Tap(KEY_F3);
    ASSERT_TRUE(keyboard.WaitForPulse()) << output();
    login.SetLocked(false);
    ASSERT_TRUE(keyboard.TapUntil(KEY_F4, [&] { return Count(session.Launches(), "none-F4") == 1; }))
        << "F4 launched nothing after the unlock: " << output();
    ASSERT_TRUE(keyboard.WaitForPulse()) << output();

    EXPECT_EQ(session.RunFurtherCopy(10s), 0) << output();
    EXPECT_TRUE(session.WaitForConfigWindow()) << "no window: " << output();
    EXPECT_TRUE(session.Running().IsRunning()) << output();
    ASSERT_TRUE(keyboard.TapUntil(KEY_F5, [&] { return Count(session.Launches(), "none-F5") == 1; }))
        << "F5 launched nothing with the window open: " << output();
    ASSERT_TRUE(WaitUntil([&] { return !session.ProgramsRunning(); }));
    Lines launches = session.Launches();
    std::erase(launches, "none-F2");
    EXPECT_EQ(launches, (Lines { "none-F1", "none-F4", "none-F5" }));
}
