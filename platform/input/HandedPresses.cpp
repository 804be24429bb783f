/*
 * Turns function-key presses that come from outside the keyboard into key downs and ups in a
 * KeyState. Take checks a press and queues it under the mutex. Apply copies the queue out, passes
 * each press through m_stream and applies the changes it returns, then advances the stream if it
 * is waiting. The mutex guards only the queue, so m_stream and m_taken must stay with the thread
 * that calls Apply.
 */
#include "HandedPresses.h"

#include "KeyCodes.h"

#include <Keyboard.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The handed keys' numbers in the key state: F1 to F12, then one Shift and
// one Ctrl that stand for the modifiers the key was named with.
constexpr int kFirstFunctionKey = KeyState::kDeviceKeyCount;
constexpr int kShiftKey = kFirstFunctionKey + 12;
constexpr int kCtrlKey = kFirstFunctionKey + 13;
static_assert(kCtrlKey < KeyState::kKeyCount);

bool IsFunctionKey(uint8 code)
{
    return code >= keycode::kF1 && code < keycode::kF1 + 12;
}

}

// Both numbers must lie in 1 to 60000, with nothing after the second: "500,33" gives a delay of
// 500 ms and an interval of 33 ms, while "500", "500," and "500,33ms" give nullopt. A number too
// big for a long is clamped by strtol and so fails the upper bound.
std::optional<RepeatPace> ParseRepeatPace(const char* text)
{
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    long delay = std::strtol(text, &end, 10);
    if (end == text || *end != ',')
        return std::nullopt;
    const char* second = end + 1;
    long interval = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || delay <= 0 || interval <= 0 || delay > 60000 || interval > 60000)
        return std::nullopt;
    return RepeatPace { std::chrono::milliseconds(delay), std::chrono::milliseconds(interval) };
}

HandedPresses::HandedPresses()
{
    if (const char* text = std::getenv(kTestPaceVariable)) {
        std::optional<RepeatPace> pace = ParseRepeatPace(text);
        if (!pace)
            std::fprintf(stderr, "%s: %s=\"%s\" is not DELAY,INTERVAL in milliseconds; ignored\n",
                program_invocation_short_name, kTestPaceVariable, text);
        m_stream.SetPace(pace);
    }
}

void HandedPresses::SetPace(std::optional<RepeatPace> pace)
{
    m_stream.SetPace(pace);
}

bool HandedPresses::Take(const HandedPress& press)
{
    // ApplyChanges relies on this range: kF1 to kF1 + 11 become kFirstFunctionKey + 0 to + 11,
    // just short of kShiftKey.
    if (!IsFunctionKey(press.keyCode))
        return false;
    std::lock_guard guard(m_mutex);
    if (m_length == kCapacity)
        return false;
    m_presses[m_length++] = press;
    m_pending.store(true, std::memory_order_release);
    return true;
}

void HandedPresses::Apply(KeyState& state, KeyState::Clock::time_point now)
{
    if (m_pending.load(std::memory_order_acquire)) {
        int length;
        {
            std::lock_guard guard(m_mutex);
            length = m_length;
            for (int i = 0; i < length; ++i)
                m_taken[i] = m_presses[i];
            m_length = 0;
            // Cleared under the mutex, so a Take that comes later sets it again and its press
            // waits for the next Apply.
            m_pending.store(false, std::memory_order_relaxed);
        }
        for (int i = 0; i < length; ++i) {
            const HandedPress& press = m_taken[i];
            uint32 modifiers = press.modifiers & (B_SHIFT_KEY | B_CONTROL_KEY);
            ApplyChanges(state, m_stream.Press({ press.keyCode, modifiers }, press.receivedAt));
        }
    }
    if (m_stream.Waiting())
        ApplyChanges(state, m_stream.Advance(now));
}

void HandedPresses::ApplyChanges(KeyState& state, const PressStream::Changes& changes)
{
    for (int i = 0; i < changes.count; ++i) {
        const PressStream::Change& change = changes.items[i];
        // F3 has code 0x04, two above kF1, so it becomes kFirstFunctionKey + 2.
        int functionKey = kFirstFunctionKey + (change.key.code - keycode::kF1);
        bool shift = change.key.modifiers & B_SHIFT_KEY;
        bool ctrl = change.key.modifiers & B_CONTROL_KEY;
        if (change.kind == PressStream::Change::Kind::Down) {
            // Modifiers first, as a person presses them.
            state.SetKeyCode(kShiftKey, keycode::kLeftShift);
            state.SetKeyCode(kCtrlKey, keycode::kLeftControl);
            state.SetKeyCode(functionKey, change.key.code);
            if (shift)
                state.Press(kShiftKey, change.at);
            if (ctrl)
                state.Press(kCtrlKey, change.at);
            state.Press(functionKey, change.at);
        } else {
            // The function key goes up first, while its modifiers still count as held.
            state.Release(functionKey);
            if (shift)
                state.Release(kShiftKey);
            if (ctrl)
                state.Release(kCtrlKey);
        }
    }
}
