#pragma once

// What the keyboard did between two reports, kept from a stream of raw key
// presses and releases. The stream names keys by the device's own key numbers
// (0 to 255); a code table turns them into platform key codes when a report
// is made, so a new keyboard mapping applies at once.
//
// A report holds every key down now and every key that went down since the
// previous report, even if it is up again, so a tap between two reports is
// not lost. Its modifiers are those that were down when the first such key
// went down (so Shift held while F3 is tapped gives Shift+F3 even if both are
// up again), or those down now when no new key went down.
//
// Not thread-safe: one thread feeds and reports. Nothing here allocates.

#include <Keyboard.h>
#include <SupportDefs.h>

#include <array>

class KeyState {
public:
    static constexpr int kKeyCount = 256;

    /// Sets the platform key code of a device key.
    void SetKeyCode(int key, uint8 code);
    /// Forgets the whole code table (every key back to keycode::kOther).
    void ClearKeyCodes();

    void Press(int key);
    void Release(int key);
    /// Marks the keys down at start-up; they are down, not new.
    void SetDownKeys(const std::array<uint8, kKeyCount / 8>& downBits);
    /// The lock bits (B_CAPS_LOCK, B_NUM_LOCK, B_SCROLL_LOCK) now on.
    void SetLocks(uint32 lockBits);

    /// Fills info with what happened since the previous report and starts
    /// the next interval.
    void Report(key_info* info);

private:
    using KeyBits = std::array<uint64, kKeyCount / 64>;

    static bool Test(const KeyBits& bits, int key);
    static void Set(KeyBits& bits, int key, bool on);
    uint32 HeldModifiers() const;

    std::array<uint8, kKeyCount> m_codes {};
    KeyBits m_down {};
    KeyBits m_pressed {};
    uint32 m_locks = 0;
    bool m_havePressModifiers = false;
    uint32 m_pressModifiers = 0;
};
