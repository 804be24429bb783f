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
    int kept = 0;
    for (int i = 0; i < m_deferredUpCount; ++i) {
        if (--m_deferredUps[i].reportsLeft <= 0)
            Release(state, m_deferredUps[i].key);
        else
            m_deferredUps[kept++] = m_deferredUps[i];
    }
    m_deferredUpCount = kept;
    m_downNow.fill(0);
    if (m_pending.load(std::memory_order_acquire)) {
        int length;
        {
            std::lock_guard guard(m_mutex);
            length = m_length;
            for (int i = 0; i < length; ++i)
                m_taken[i] = m_presses[i];
            m_length = 0;
            m_pending.store(false, std::memory_order_relaxed);
        }
        for (int i = 0; i < length; ++i) {
            const HandedPress& press = m_taken[i];
            uint32 modifiers = press.modifiers & (B_SHIFT_KEY | B_CONTROL_KEY);
            ApplyChanges(state, m_stream.Press({ press.keyCode, modifiers }, press.receivedAt), now);
        }
    }
    if (m_stream.Waiting())
        ApplyChanges(state, m_stream.Advance(now), now);
}

void HandedPresses::Release(KeyState& state, const PressStream::Key& key)
{
    state.Release(kFirstFunctionKey + (key.code - keycode::kF1));
    if (key.modifiers & B_SHIFT_KEY)
        state.Release(kShiftKey);
    if (key.modifiers & B_CONTROL_KEY)
        state.Release(kCtrlKey);
}

void HandedPresses::ReleaseDeferred(KeyState& state, uint8 code)
{
    int kept = 0;
    for (int i = 0; i < m_deferredUpCount; ++i) {
        if (m_deferredUps[i].key.code == code)
            Release(state, m_deferredUps[i].key);
        else
            m_deferredUps[kept++] = m_deferredUps[i];
    }
    m_deferredUpCount = kept;
}

void HandedPresses::ApplyChanges(
    KeyState& state, const PressStream::Changes& changes, KeyState::Clock::time_point now)
{
    for (int i = 0; i < changes.count; ++i) {
        const PressStream::Change& change = changes.items[i];
        int index = change.key.code - keycode::kF1;
        int functionKey = kFirstFunctionKey + index;
        bool shift = change.key.modifiers & B_SHIFT_KEY;
        bool ctrl = change.key.modifiers & B_CONTROL_KEY;
        // A stale tap (it waited while the thread was held) goes up at once,
        // so that the key state drops it.
        if (change.kind == PressStream::Change::Kind::Up && m_downNow[index]
            && now - change.at <= KeyState::kTapWindow) {
            // Down since the last report: up after the reports that show it.
            if (m_deferredUpCount < int(m_deferredUps.size())) {
                m_deferredUps[m_deferredUpCount++] = { change.key, kReportsDown };
                continue;
            }
        }
        if (change.kind == PressStream::Change::Kind::Down) {
            // Tapped again before any report: of taps within one report
            // only the first counts, as on a keyboard.
            if (m_downNow[index])
                continue;
            // A tap still down: up first, so that the new press is one.
            ReleaseDeferred(state, change.key.code);
            m_downNow[index] = 1;
            // Modifiers first, as a person presses them.
            state.SetKeyCode(kShiftKey, keycode::kLeftShift);
            state.SetKeyCode(kCtrlKey, keycode::kLeftControl);
            state.SetKeyCode(functionKey, change.key.code);
            if (shift)
                state.Press(kShiftKey, change.at);
            if (ctrl)
                state.Press(kCtrlKey, change.at);
            state.Press(functionKey, change.at);
        } else
            Release(state, change.key);
    }
}
