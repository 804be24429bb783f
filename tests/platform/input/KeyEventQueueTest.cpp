// The hand-off of key events from a reader's thread to the key state: order,
// codes taken with their presses, and what an overflow does.

#include "input/KeyEventQueue.h"
#include "input/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = KeyState::Clock;

constexpr uint8 kF3Code = 0x04;
constexpr uint8 kF5Code = 0x06;

std::set<int> Codes(const key_info& info)
{
    std::set<int> codes;
    for (int code = 0; code < 128; ++code) {
        if (info.key_states[code / 8] & (0x80 >> (code % 8)))
            codes.insert(code);
    }
    return codes;
}

key_info ReportOf(KeyEventQueue& queue, KeyState& state, Clock::time_point now)
{
    queue.Apply(state);
    key_info info;
    state.Report(&info, now);
    return info;
}

}

TEST(KeyEventQueueTest, EventsReachTheStateInOrderWithTheCodesOfTheirPresses)
{
    KeyEventQueue queue;
    KeyState state;
    Clock::time_point now = Clock::now();
    // Key 30 is held at start as Shift; key 40 is F3 for its press, then the
    // mapping makes it F5: the press keeps F3 until it is released.
    queue.Push({ KeyEvent::Kind::Held, 30, keycode::kLeftShift, 0, {} });
    queue.Push({ KeyEvent::Kind::Locks, 0, 0, B_CAPS_LOCK, {} });
    queue.Push({ KeyEvent::Kind::Press, 40, kF3Code, 0, now });
    key_info first = ReportOf(queue, state, now + 100ms);
    EXPECT_EQ(Codes(first), (std::set<int> { kF3Code, keycode::kLeftShift }));
    EXPECT_EQ(first.modifiers, B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_CAPS_LOCK);

    queue.Push({ KeyEvent::Kind::Release, 40, 0, 0, {} });
    queue.Push({ KeyEvent::Kind::Release, 30, 0, 0, {} });
    EXPECT_EQ(Codes(ReportOf(queue, state, now + 200ms)), std::set<int> {});
    queue.Push({ KeyEvent::Kind::Press, 40, kF5Code, 0, now + 250ms });
    EXPECT_EQ(Codes(ReportOf(queue, state, now + 300ms)), std::set<int> { kF5Code });
}

TEST(KeyEventQueueTest, AnOverflowLeavesEveryKeyUpAndSaysSoOnce)
{
    KeyEventQueue queue;
    KeyState state;
    Clock::time_point now = Clock::now();
    queue.Push({ KeyEvent::Kind::Press, 40, kF3Code, 0, now });
    ReportOf(queue, state, now + 100ms);

    // A stalled application thread: the reader keeps pushing presses and
    // releases of another key, and one F5 press, until the queue is full.
    int refused = 0;
    for (int i = 0; i < KeyEventQueue::kCapacity + 10; ++i) {
        KeyEvent event { i % 2 ? KeyEvent::Kind::Release : KeyEvent::Kind::Press, 50, kF5Code, 0, now };
        refused += queue.Push(event) ? 0 : 1;
    }
    EXPECT_EQ(refused, 10);
    testing::internal::CaptureStderr();
    key_info after = ReportOf(queue, state, now + 200ms);
    key_info next = ReportOf(queue, state, now + 300ms);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Codes(after), std::set<int> {}) << "F3, down before the overflow, is still reported";
    EXPECT_EQ(Codes(next), std::set<int> {});
    EXPECT_NE(said.find("every key counts as up until it is pressed again"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Pressed again, a key counts; its release from before the overflow is
    // no longer awaited.
    queue.Push({ KeyEvent::Kind::Press, 40, kF3Code, 0, now + 350ms });
    EXPECT_EQ(Codes(ReportOf(queue, state, now + 400ms)), std::set<int> { kF3Code });
}

TEST(KeyEventQueueTest, PushesFromAnotherThreadAllArrive)
{
    KeyEventQueue queue;
    KeyState state;
    Clock::time_point now = Clock::now();
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            while (!queue.Push({ KeyEvent::Kind::Press, uint8(i), kF3Code, 0, now }))
                std::this_thread::yield();
            while (!queue.Push({ KeyEvent::Kind::Release, uint8(i), 0, 0, {} }))
                std::this_thread::yield();
        }
        queue.Push({ KeyEvent::Kind::Press, 250, kF5Code, 0, now });
    });
    reader.join();
    key_info info;
    queue.Apply(state);
    state.Report(&info, now + 100ms);
    // The first tap is the report's moment; the last press is still down.
    EXPECT_EQ(Codes(info), std::set<int> { kF5Code });
}
