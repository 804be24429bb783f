#include "KeyState.h"

#include "KeyCodes.h"

#include <cstring>

bool KeyState::Test(const KeyBits& bits, int key)
{
    return (bits[key / 64] >> (key % 64)) & 1;
}

void KeyState::Set(KeyBits& bits, int key, bool on)
{
    uint64 bit = uint64(1) << (key % 64);
    if (on)
        bits[key / 64] |= bit;
    else
        bits[key / 64] &= ~bit;
}

void KeyState::SetCode(CodeBits& bits, uint8 code)
{
    // The lowest code of each byte is its most significant bit.
    bits[code / 8] |= uint8(0x80 >> (code % 8));
}

void KeyState::SetKeyCode(int key, uint8 code)
{
    if (key >= 0 && key < kKeyCount)
        m_codes[key] = code & 0x7F;
}

void KeyState::ClearKeyCodes()
{
    m_codes.fill(keycode::kOther);
}

namespace {

bool IsFunctionKeyCode(uint8 code)
{
    return code >= keycode::kF1 && code < keycode::kF1 + 12;
}

}

bool KeyState::AnyFunctionKeyDown(const KeyBits& among) const
{
    for (int word = 0; word < int(m_down.size()); ++word) {
        for (uint64 bits = m_down[word] & among[word]; bits != 0; bits &= bits - 1) {
            if (IsFunctionKeyCode(m_downCodes[word * 64 + __builtin_ctzll(bits)]))
                return true;
        }
    }
    return false;
}

void KeyState::Press(int key, Clock::time_point receivedAt)
{
    if (key < 0 || key >= kKeyCount || Test(m_down, key))
        return; // a second press of a key already down is no new press
    uint8 code = m_codes[key];
    m_downCodes[key] = code;
    Set(m_down, key, true);
    // A function key down after the moment was over: if it is still down at
    // the report, the report shows it, with what was down when it went down,
    // rather than the moment.
    if (m_haveMoment && !m_momentOpen && IsFunctionKeyCode(code)) {
        m_lateKey = key;
        m_lateCodes = DownCodes();
        m_lateModifiers = HeldModifiers() | m_locks;
    }
    if (m_momentOpen) {
        // Down together with every key of the moment: part of it. Its
        // modifiers stay those of the first key.
        SetCode(m_momentCodes, code);
        return;
    }
    // Modifiers and locks alone make no moment: a report then shows what is
    // down at its own time.
    if (m_haveMoment || ModifierBitsForKeyCode(code) != 0 || IsLockKeyCode(code))
        return;
    m_haveMoment = true;
    m_momentOpen = true;
    m_momentCodes = DownCodes();
    m_momentModifiers = HeldModifiers() | m_locks;
    m_momentReceived = receivedAt;
}

void KeyState::Release(int key)
{
    if (key < 0 || key >= kKeyCount || !Test(m_down, key))
        return;
    Set(m_down, key, false);
    // Keys that go down after this one was released were never down with it.
    m_momentOpen = false;
    // The last report showed a function key that is now up, with every
    // other one: that moment is kept, so that a new press before the next
    // report is not taken for the old one still held.
    if (m_reportedFunctionKey && !m_haveMoment && !m_upMoment && !AnyFunctionKeyDown(kAllKeys)) {
        m_upMoment = true;
        m_upCodes = DownCodes();
        m_upModifiers = HeldModifiers() | m_locks;
    }
}

void KeyState::SetDownKeys(const std::array<uint8, kKeyCount / 8>& downBits)
{
    for (int key = 0; key < kKeyCount; ++key) {
        bool down = (downBits[key / 8] >> (key % 8)) & 1;
        Set(m_down, key, down);
        if (down)
            m_downCodes[key] = m_codes[key];
    }
}

void KeyState::SetDown(int key)
{
    if (key < 0 || key >= kKeyCount)
        return;
    Set(m_down, key, true);
    m_downCodes[key] = m_codes[key];
}

void KeyState::ReleaseAll()
{
    for (int key = 0; key < kKeyCount; ++key)
        Release(key);
}

void KeyState::SetLocks(uint32 lockBits)
{
    m_locks = lockBits & (B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK);
}

uint32 KeyState::HeldModifiers() const
{
    uint32 modifiers = 0;
    for (int word = 0; word < int(m_down.size()); ++word) {
        for (uint64 bits = m_down[word]; bits != 0; bits &= bits - 1)
            modifiers |= ModifierBitsForKeyCode(m_downCodes[word * 64 + __builtin_ctzll(bits)]);
    }
    return modifiers;
}

KeyState::CodeBits KeyState::DownCodes() const
{
    CodeBits codes {};
    for (int word = 0; word < int(m_down.size()); ++word) {
        for (uint64 bits = m_down[word]; bits != 0; bits &= bits - 1)
            SetCode(codes, m_downCodes[word * 64 + __builtin_ctzll(bits)]);
    }
    return codes;
}

void KeyState::Report(key_info* info, Clock::time_point now)
{
    // After a long gap the taps in it are stale: the user pressed them while
    // nothing was reading, and would not expect them to act now.
    bool late = m_haveReported && now - m_lastReport > kTapWindow;
    static_assert(sizeof(CodeBits) == sizeof info->key_states);
    if (m_upMoment && m_haveMoment && !late) {
        // Every function key was up between the last report and the new
        // press: this report shows that moment, and the new press is the
        // next report's.
        std::memcpy(info->key_states, m_upCodes.data(), sizeof info->key_states);
        info->modifiers = m_upModifiers;
        m_upMoment = false;
        m_reportedFunctionKey = false;
        m_lastReport = now;
        return;
    }
    bool tapCounts = m_haveMoment && !late && now - m_momentReceived <= kTapWindow;
    // A function key that went down after the moment was over and is still
    // down is what the user holds now: it wins over a tap before it.
    bool lateHeld = tapCounts && m_lateKey >= 0 && Test(m_down, m_lateKey);
    CodeBits codes = lateHeld ? m_lateCodes : tapCounts ? m_momentCodes : DownCodes();
    std::memcpy(info->key_states, codes.data(), sizeof info->key_states);
    info->modifiers = lateHeld ? m_lateModifiers : tapCounts ? m_momentModifiers : HeldModifiers() | m_locks;

    m_reportedFunctionKey = false;
    for (int code = keycode::kF1; code < keycode::kF1 + 12; ++code)
        m_reportedFunctionKey = m_reportedFunctionKey || (codes[code / 8] & (0x80 >> (code % 8))) != 0;
    m_haveMoment = false;
    m_momentOpen = false;
    m_upMoment = false;
    m_lateKey = -1;
    m_haveReported = true;
    m_lastReport = now;
}
