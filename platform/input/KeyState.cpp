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

void KeyState::SetKeyCode(int key, uint8 code)
{
    if (key >= 0 && key < kKeyCount)
        m_codes[key] = code & 0x7F;
}

void KeyState::ClearKeyCodes()
{
    m_codes.fill(keycode::kOther);
}

void KeyState::Press(int key)
{
    if (key < 0 || key >= kKeyCount || Test(m_down, key))
        return; // a second press of a key already down is no new press
    uint8 code = m_codes[key];
    // The modifiers of a tap are taken when its key goes down: later changes
    // of the modifiers in the same interval do not move it to another binding.
    if (!m_havePressModifiers && ModifierBitsForKeyCode(code) == 0 && !IsLockKeyCode(code)) {
        m_havePressModifiers = true;
        m_pressModifiers = HeldModifiers() | m_locks;
    }
    Set(m_down, key, true);
    Set(m_pressed, key, true);
}

void KeyState::Release(int key)
{
    if (key >= 0 && key < kKeyCount)
        Set(m_down, key, false);
}

void KeyState::SetDownKeys(const std::array<uint8, kKeyCount / 8>& downBits)
{
    for (int key = 0; key < kKeyCount; ++key)
        Set(m_down, key, (downBits[key / 8] >> (key % 8)) & 1);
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
            modifiers |= ModifierBitsForKeyCode(m_codes[word * 64 + __builtin_ctzll(bits)]);
    }
    return modifiers;
}

void KeyState::Report(key_info* info)
{
    std::memset(info->key_states, 0, sizeof info->key_states);
    for (int word = 0; word < int(m_down.size()); ++word) {
        for (uint64 bits = m_down[word] | m_pressed[word]; bits != 0; bits &= bits - 1) {
            uint8 code = m_codes[word * 64 + __builtin_ctzll(bits)];
            // The lowest code of each byte is its most significant bit.
            info->key_states[code / 8] |= uint8(0x80 >> (code % 8));
        }
    }
    info->modifiers = m_havePressModifiers ? m_pressModifiers : HeldModifiers() | m_locks;
    m_pressed.fill(0);
    m_havePressModifiers = false;
}
