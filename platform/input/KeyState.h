#pragma once

// What the keyboard did between two reports, kept from a stream of key
// presses and releases. The stream names keys by the device's own key numbers
// (0 to 255); a code table turns them into platform key codes. A key takes
// its code when it goes down, so a new table applies from its place in the
// stream on: a key that a short-lived mapping gave a code keeps it until it
// is released.
//
// A report holds what was down at one moment since the previous report:
// the moment the first new key went down (other than a modifier or a lock
// key), together with every key that went down after it while all of those
// were still down. So a tap between two reports is not lost, two keys count
// as down together only if they were, and of keys tapped one after the other
// only the first counts. The modifiers are those down when that first key
// went down. With no new key, the report holds what is down now, and so it
// does when a function key that went down after the moment was over is
// still down: F3 tapped, then F5 pressed and held, is F5 (with the keys down
// when F5 went down).
//
// When the previous report showed a function key and every function key
// went up before a new press, the report holds that moment with every
// function key up, and the new press is in the report after it: a key
// released and pressed again between two reports is seen going up and down,
// not held throughout.
//
// A tap counts only when the reports come at most kTapWindow apart and the
// tap was received within kTapWindow of the report: after a longer gap (the
// reader was blocked) a report holds only what is down now, as a look at the
// keyboard at that instant would.
//
// Not thread-safe: one thread feeds and reports (the application's), taking
// what other threads read through a KeyEventQueue. Nothing here allocates.

#include <Keyboard.h>
#include <SupportDefs.h>

#include <array>
#include <chrono>

class KeyState {
public:
    using Clock = std::chrono::steady_clock;
    /// The key numbers a backend's own devices use (X keycodes, evdev codes).
    static constexpr int kDeviceKeyCount = 256;
    /// Above them, the keys of presses handed in from outside
    /// (HandedPresses.h), so that the two never meet.
    static constexpr int kKeyCount = kDeviceKeyCount + 64;
    /// About two pulses of the application at its ten pulses a second.
    static constexpr std::chrono::milliseconds kTapWindow { 250 };

    /// Sets the platform key code of a device key for presses from now on.
    void SetKeyCode(int key, uint8 code);
    /// Forgets the whole code table (every key back to keycode::kOther).
    void ClearKeyCodes();

    /// A key went down; receivedAt is when the backend learnt of it.
    void Press(int key, Clock::time_point receivedAt);
    void Release(int key);
    /// Marks the keys down at start-up; they are down, not new.
    void SetDownKeys(const std::array<uint8, kKeyCount / 8>& downBits);
    /// Marks one key down at start-up, with its current code; down, not new.
    void SetDown(int key);
    /// Every key goes up, as when what happened is no longer known.
    void ReleaseAll();
    /// The lock bits (B_CAPS_LOCK, B_NUM_LOCK, B_SCROLL_LOCK) now on.
    void SetLocks(uint32 lockBits);

    /// Fills info with what happened since the previous report and starts
    /// the next interval; now is the time of the call.
    void Report(key_info* info, Clock::time_point now);

private:
    using KeyBits = std::array<uint64, kKeyCount / 64>;
    using CodeBits = std::array<uint8, sizeof key_info::key_states>;

    static bool Test(const KeyBits& bits, int key);
    static void Set(KeyBits& bits, int key, bool on);
    static void SetCode(CodeBits& bits, uint8 code);
    uint32 HeldModifiers() const;
    bool AnyFunctionKeyDown(const KeyBits& among) const;
    static constexpr KeyBits kAllKeys { ~uint64(0), ~uint64(0), ~uint64(0), ~uint64(0) };
    CodeBits DownCodes() const;

    std::array<uint8, kKeyCount> m_codes {};
    // The code each key took when it went down.
    std::array<uint8, kKeyCount> m_downCodes {};
    KeyBits m_down {};
    uint32 m_locks = 0;

    // The moment the interval's report shows, once a new key went down.
    bool m_haveMoment = false;
    // Whether every key of the moment is still down, so that a further press
    // was down together with them.
    bool m_momentOpen = false;
    CodeBits m_momentCodes {};
    uint32 m_momentModifiers = 0;
    Clock::time_point m_momentReceived {};

    // The last function key that went down after the moment was over (since
    // the report; -1 for none), with what was down when it did.
    int m_lateKey = -1;
    CodeBits m_lateCodes {};
    uint32 m_lateModifiers = 0;
    // Whether the previous report showed a function key.
    bool m_reportedFunctionKey = false;
    // The moment every function key was up again, before any new key went
    // down (since the report).
    bool m_upMoment = false;
    CodeBits m_upCodes {};
    uint32 m_upModifiers = 0;

    bool m_haveReported = false;
    Clock::time_point m_lastReport {};
};
