// Keyboards read through their input devices, one keyboard to get_key_info:
// records are written into socketpairs that stand in for the devices, and
// each report of the key state is checked against what a user pressed.

#include "input/EvdevDeviceSet.h"
#include "KeyStates.h"
#include "input/KeyCodes.h"
#include "input/KeyState.h"

#include <InputRecords.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/input.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Feeds input-event records to an EvdevDeviceSet and checks the key state that comes out. Most
// behaviour is in g_cases, a table of short scripts built from Press, Release, Report and similar
// steps. The first test plays each script on a fresh TwoKeyboards, whose socketpairs take the
// place of device nodes: bytes written to one end are read by the set in Poll, which updates the
// shared KeyState that Report then turns into a key_info. The remaining tests cover what a script
// cannot express: the log output, the watched descriptor and the limit on devices.
constexpr uint8 kF3Code = 0x04;
constexpr uint8 kF5Code = 0x06;
// A held modifier shows as two bits, the general one and the one for its side, so the expected
// masks carry both.
constexpr uint32 kLeftShiftBits = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kRightShiftBits = B_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
constexpr uint32 kLeftAltBits = B_COMMAND_KEY | B_LEFT_COMMAND_KEY;

// A record stamped ms milliseconds into the test's day (devices stamp them
// all on one clock).
timeval At(int ms)
{
    // Splits the milliseconds into seconds and microseconds: 1050 gives 1001 s and 50000 us. The
    // second part stays below a million, as a timeval requires.
    return { 1000 + ms / 1000, (ms % 1000) * 1000 };
}

std::string Record(uint16 type, uint16 code, int32 value, int ms = 0)
{
    return testsupport::InputRecord(type, code, value, At(ms));
}

// The value follows the kernel's key events: 1 for down, 0 for up and 2 for a repeat while held.
std::string KeyFrame(uint16 key, int32 value, int ms = 0)
{
    return testsupport::KeyFrameRecords(key, value, At(ms));
}

// What a step does. Write, Close and Remove act on one keyboard, Refuse and Count switch the whole
// set, and Report polls the set and checks the result.
enum class Op { Write, Close, Remove, Refuse, Count, Report };

// One step of a script. A single struct serves each Op, and fields an Op does not use keep their
// defaults, so the functions below fill in only what matters.
struct Step {
    Op op;
    int keyboard = 0; // Write, Close, Remove: 0 or 1
    std::string bytes = {}; // Write
    std::set<int> codes = {}; // Report: the codes it must hold
    uint32 modifiers = 0; // Report: its modifiers
};

Step Write(int keyboard, std::string bytes)
{
    return { Op::Write, keyboard, std::move(bytes) };
}
// The stamp matters when both keyboards have records waiting for the same Poll, because it alone
// tells which key came first.
Step Press(int keyboard, uint16 key, int ms = 0)
{
    return Write(keyboard, KeyFrame(key, 1, ms));
}
Step Repeat(int keyboard, uint16 key)
{
    return Write(keyboard, KeyFrame(key, 2));
}
Step Release(int keyboard, uint16 key, int ms = 0)
{
    return Write(keyboard, KeyFrame(key, 0, ms));
}
Step Close(int keyboard)
{
    return { Op::Close, keyboard };
}
Step Remove(int keyboard)
{
    return { Op::Remove, keyboard };
}
Step Refuse()
{
    return { Op::Refuse };
}
Step CountPresses()
{
    return { Op::Count };
}
// Nothing written before this step is read until it runs, so the steps between two reports reach
// the set in one Poll.
Step Report(std::set<int> codes, uint32 modifiers = 0)
{
    return { Op::Report, 0, {}, std::move(codes), modifiers };
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// Must stand before g_cases, which cuts it up while being initialised; objects of one file are
// initialised in the order they are defined. The cuts at 5 and 22 both fall inside the first
// record, which is 24 bytes long on 64-bit Linux, so the key may appear only after the third
// write.
const std::string g_f3Press = KeyFrame(KEY_F3, 1);

// Each script starts with all keys up. A tap that begins and ends between two reports must still
// show once, in the next report. In the case with stamps 10 to 80, keyboard 0 taps F3 at 20 to 30
// while keyboard 1 holds Shift from 10 to 40, so reading one device after the other without
// sorting would lose the Shift. In its second half Shift comes at 70, after F5 went up at 60, and
// so must not be reported with it. Refusing presses holds back function keys but not modifiers.
const Case g_cases[] = {
    { "a tap between two reports is in the next one only",
        { Report({}), Press(0, KEY_F3), Release(0, KEY_F3), Report({ kF3Code }), Report({}) } },
    { "a held key stays down through its repeats, never up and down again",
        { Press(0, KEY_F3), Report({ kF3Code }), Repeat(0, KEY_F3), Repeat(0, KEY_F3), Report({ kF3Code }),
            Repeat(0, KEY_F3), Report({ kF3Code }), Release(0, KEY_F3), Report({}) } },
    { "Shift on one keyboard and F3 on the other make Shift+F3",
        { Press(0, KEY_LEFTSHIFT), Press(1, KEY_F3), Report({ kF3Code, keycode::kLeftShift }, kLeftShiftBits),
            Release(1, KEY_F3), Release(0, KEY_LEFTSHIFT), Report({}) } },
    { "keys of two keyboards between two reports are taken in the order they happened",
        { Press(1, KEY_RIGHTSHIFT, 10), Press(0, KEY_F3, 20), Release(0, KEY_F3, 30),
            Release(1, KEY_RIGHTSHIFT, 40), Report({ kF3Code, keycode::kRightShift }, kRightShiftBits),
            Press(0, KEY_F5, 50), Release(0, KEY_F5, 60), Press(1, KEY_LEFTSHIFT, 70),
            Release(1, KEY_LEFTSHIFT, 80), Report({ kF5Code }, 0) } },
    { "of keys tapped one after the other on two keyboards only the first counts",
        { Press(1, KEY_F5, 10), Release(1, KEY_F5, 20), Press(0, KEY_F3, 30), Release(0, KEY_F3, 40),
            Report({ kF5Code }) } },
    { "a key held on one keyboard and another pressed on the other are a chord",
        { Press(1, KEY_F5, 10), Press(0, KEY_F3, 20), Release(1, KEY_F5, 30), Release(0, KEY_F3, 40),
            Report({ kF3Code, kF5Code }) } },
    { "a key held on two keyboards is down until both let it go",
        { Press(0, KEY_RIGHTSHIFT), Press(1, KEY_RIGHTSHIFT), Release(0, KEY_RIGHTSHIFT),
            Report({ keycode::kRightShift }, kRightShiftBits), Release(1, KEY_RIGHTSHIFT), Report({}) } },
    { "two function keys down together are a chord",
        { Press(0, KEY_F3), Press(0, KEY_F5), Report({ kF3Code, kF5Code }), Release(0, KEY_F5),
            Release(0, KEY_F3), Report({}) } },
    { "Alt held while F3 goes down is reported with F3",
        { Press(0, KEY_LEFTALT), Press(0, KEY_F3), Report({ kF3Code, keycode::kLeftAlt }, kLeftAltBits),
            Release(0, KEY_LEFTALT), Report({ kF3Code }) } },
    { "the Compose and Menu keys are both the menu key",
        { Press(0, KEY_COMPOSE), Report({ keycode::kMenu }, B_MENU_KEY), Release(0, KEY_COMPOSE),
            Press(1, KEY_MENU), Report({ keycode::kMenu }, B_MENU_KEY) } },
    { "a keyboard that vanishes mid-press takes its keys up with it",
        { Press(0, KEY_LEFTSHIFT), Press(1, KEY_F3), Report({ kF3Code, keycode::kLeftShift }, kLeftShiftBits),
            Close(1), Report({ keycode::kLeftShift }, kLeftShiftBits), Press(0, KEY_F5),
            Report({ kF5Code, keycode::kLeftShift }, kLeftShiftBits) } },
    { "a keyboard removed from the folder takes its keys up with it",
        { Press(0, KEY_F3), Report({ kF3Code }), Remove(0), Report({}), Press(1, KEY_F3),
            Report({ kF3Code }) } },
    { "a record cut in two by a short read is read whole",
        { Write(0, g_f3Press.substr(0, 5)), Report({}), Write(0, g_f3Press.substr(5, 17)), Report({}),
            Write(0, g_f3Press.substr(22)), Report({ kF3Code }) } },
    { "garbage records change nothing",
        { Write(0,
              Record(0x55, KEY_F3, 1) + Record(EV_KEY, 300, 1) + Record(EV_KEY, KEY_MAX, 1)
                  + Record(EV_KEY, 0xFFFF, 1) + Record(EV_KEY, KEY_F3, 7) + Record(EV_KEY, KEY_F3, -1)
                  + Record(EV_LED, 9, 1) + Record(EV_SYN, 0x1234, 5)),
            Report({}), Press(0, KEY_F5), Report({ kF5Code }) } },
    { "a frame the kernel cut short is skipped",
        { Write(0, Record(EV_SYN, SYN_DROPPED, 0) + KeyFrame(KEY_F3, 1)), Report({}), Press(0, KEY_F5),
            Report({ kF5Code }) } },
    { "the lock lights of any keyboard are the lock states",
        { Write(0, Record(EV_LED, LED_CAPSL, 1)), Write(1, Record(EV_LED, LED_NUML, 1)),
            Report({}, B_CAPS_LOCK | B_NUM_LOCK), Write(0, Record(EV_LED, LED_CAPSL, 0)),
            Report({}, B_NUM_LOCK), Close(1), Report({}) } },
    { "a key pressed while presses are refused never counts, even held on",
        { Refuse(), Press(0, KEY_F3), Report({}), CountPresses(), Repeat(0, KEY_F3), Report({}),
            Release(0, KEY_F3), Press(0, KEY_F3), Report({ kF3Code }) } },
    { "a modifier pressed while presses are refused counts once they count again",
        { Refuse(), Press(0, KEY_LEFTSHIFT), Report({ keycode::kLeftShift }, kLeftShiftBits), CountPresses(),
            Press(1, KEY_F3), Report({ kF3Code, keycode::kLeftShift }, kLeftShiftBits) } },
    { "a key down before presses were refused goes up as usual",
        { Press(0, KEY_F3), Report({ kF3Code }), Refuse(), Release(0, KEY_F3), Report({}) } },
};

// Two keyboards standing in for devices: the set reads one end of each
// socketpair, the test writes into the other.
class TwoKeyboards {
public:
    // Stream sockets keep no record boundaries, so a write may end in the middle of a record, as
    // the case of the cut record needs.
    TwoKeyboards()
    {
        for (int keyboard = 0; keyboard < 2; ++keyboard) {
            int ends[2];
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
            // Only the reading end is non-blocking: a poll that finds no more records has to
            // return instead of waiting for the next key.
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
            m_writers[keyboard] = ends[1];
            // The path serves as the device's name from here on; Remove, Contains and the log line
            // refer to the keyboard by it.
            m_set.Add(ends[0], Path(keyboard));
        }
    }
    ~TwoKeyboards()
    {
        for (int writer : m_writers) {
            // A writer that Close has already shut is -1 and is skipped.
            if (writer >= 0)
                close(writer);
        }
    }

    static std::string Path(int keyboard) { return "/test/event" + std::to_string(keyboard); }

    void Write(int keyboard, const std::string& bytes)
    {
        // A short write would cut a record and look like a fault of the set, so the full length is
        // demanded.
        ASSERT_EQ(write(m_writers[keyboard], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // With the writer gone the set reads an end of file, which plays the part of an unplugged
    // device. The -1 keeps the destructor from closing a descriptor number that may since belong
    // to something else.
    void Close(int keyboard)
    {
        close(m_writers[keyboard]);
        m_writers[keyboard] = -1;
    }

    KeyState& State() { return m_state; }
    EvdevDeviceSet& Set() { return m_set; }

private:
    KeyState m_state;
    // Holds a reference to m_state, so it has to be declared after it: members are built in this
    // order and destroyed in reverse.
    EvdevDeviceSet m_set { m_state };
    int m_writers[2] { -1, -1 };
};

TEST(EvdevDeviceSetTest, ReportsWhatTheKeyboardsDid)
{
    for (const Case& testCase : g_cases) {
        SCOPED_TRACE(testCase.name);
        // New for each case, so keys left down by one script cannot reach the next.
        TwoKeyboards keyboards;
        int reportNumber = 0;
        for (const Step& step : testCase.steps) {
            switch (step.op) {
            case Op::Write:
                keyboards.Write(step.keyboard, step.bytes);
                break;
            case Op::Close:
                keyboards.Close(step.keyboard);
                break;
            case Op::Remove:
                keyboards.Set().Remove(TwoKeyboards::Path(step.keyboard));
                break;
            case Op::Refuse:
                keyboards.Set().SetPresses(EvdevDeviceSet::Presses::Refused);
                break;
            case Op::Count:
                keyboards.Set().SetPresses(EvdevDeviceSet::Presses::Count);
                break;
            case Op::Report: {
                ++reportNumber;
                auto now = KeyState::Clock::now();
                // Poll brings the state up to date and has to come before Report. Both get the
                // same time, so that none passes between the reading and the report.
                keyboards.Set().Poll(now);
                key_info info;
                keyboards.State().Report(&info, now);
                EXPECT_EQ(Codes(info), step.codes) << "codes of report " << reportNumber;
                // EXPECT rather than ASSERT lets the script run on, and the report number tells
                // which of its reports was wrong.
                EXPECT_EQ(info.modifiers, step.modifiers) << "modifiers of report " << reportNumber;
                break;
            }
            }
        }
    }
}

TEST(EvdevDeviceSetTest, AVanishedKeyboardIsDroppedWithOneLineNamingIt)
{
    TwoKeyboards keyboards;
    keyboards.Close(1);
    testing::internal::CaptureStderr();
    keyboards.Set().Poll(KeyState::Clock::now());
    // The second poll shows that the keyboard has really been dropped: were it still in the set,
    // its end of file would be met again and logged twice.
    keyboards.Set().Poll(KeyState::Clock::now());
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(keyboards.Set().Count(), 1u);
    EXPECT_FALSE(keyboards.Set().Contains(TwoKeyboards::Path(1)));
    EXPECT_TRUE(keyboards.Set().Contains(TwoKeyboards::Path(0)));
    EXPECT_NE(output.find("/test/event1"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST(EvdevDeviceSetTest, TheWatchedDescriptorIsPolledWithTheDevices)
{
    // Poll returns whether the watched descriptor is ready. With nothing written it is false;
    // after the write to the pipe it is true, and the key written at the same time must still be
    // read in that same call.
    TwoKeyboards keyboards;
    int watched[2];
    ASSERT_EQ(pipe(watched), 0);
    keyboards.Set().SetWatchedFd(watched[0]);
    EXPECT_FALSE(keyboards.Set().Poll(KeyState::Clock::now()));
    ASSERT_EQ(write(watched[1], "x", 1), 1);
    keyboards.Write(0, KeyFrame(KEY_F3, 1));
    auto now = KeyState::Clock::now();
    EXPECT_TRUE(keyboards.Set().Poll(now));
    key_info info;
    keyboards.State().Report(&info, now);
    EXPECT_EQ(Codes(info), std::set<int> { kF3Code }) << "a ready watch kept the devices from being read";
    close(watched[0]);
    close(watched[1]);
}

}

namespace {

// Counts the open descriptors select could handle. The listing opens one of its own, which is in
// the count before and after alike and so cancels out in the difference.
size_t DescriptorsBelowSelectRange()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::string name = entry.path().filename();
        if (std::atoi(name.c_str()) < FD_SETSIZE)
            ++count;
    }
    return count;
}

}

// A machine with a great many event nodes: the set reads a bounded number,
// says once that it left the rest out, and keeps its devices' descriptors
// out of the range that select can wait on.
TEST(EvdevDeviceSetTest, ReadsABoundedNumberOfDevicesAboveTheSelectRange)
{
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The set needs room above FD_SETSIZE for its descriptors. With 1024 there and 64 devices the
    // limit has to be at least 1152; below that the test is skipped, not failed.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < FD_SETSIZE + 2 * EvdevDeviceSet::kMostDevices)
        GTEST_SKIP() << "this process may not open descriptors above " << FD_SETSIZE;
    KeyState state;
    EvdevDeviceSet set { state };
    ASSERT_EQ(set.Capacity(), EvdevDeviceSet::kMostDevices);
    // Counted before the capture starts and again after it ends, since capturing stderr holds
    // descriptors of its own.
    size_t lowBefore = DescriptorsBelowSelectRange();
    std::vector<int> writers;
    testing::internal::CaptureStderr();
    size_t taken = 0;
    // Three more than fit: with a capacity of 64, devices 0 to 63 are taken and 64 to 66 are
    // refused.
    for (size_t device = 0; device < set.Capacity() + 3; ++device) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
        writers.push_back(ends[1]);
        // Add returns whether it took the device, which counts here as 1 or 0.
        taken += set.Add(ends[0], "/test/event" + std::to_string(device));
    }
    std::string output = testing::internal::GetCapturedStderr();
    // Must be read while the writers are still open, because the comparison below expects exactly
    // them.
    size_t lowAfter = DescriptorsBelowSelectRange();
    for (int writer : writers)
        close(writer);
    EXPECT_EQ(taken, set.Capacity());
    EXPECT_EQ(set.Count(), set.Capacity());
    // All 67 writers sit in the low range. The difference is exactly that only if none of the
    // reading ends is left there, neither the 64 that were taken nor the 3 that were refused.
    EXPECT_EQ(lowAfter - lowBefore, writers.size())
        << "the devices' own descriptors are below " << FD_SETSIZE;
    EXPECT_NE(output.find("not reading the keyboard /test/event64, nor any further one"), std::string::npos)
        << output;
    // Three devices were refused, yet the first refusal speaks for the others too.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}
