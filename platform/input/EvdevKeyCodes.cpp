/*
 * Translates Linux key numbers to platform codes with a single array lookup. Two constant lists,
 * one of explicit pairs and one of letters, are folded at compile time into a table indexed by key
 * number; the lookup function checks the range and reads a slot. Nothing here changes at run time,
 * so a lookup needs no setup, no lock and no order of calls.
 */
#include "EvdevKeyCodes.h"

#include "KeyCodes.h"

#include <array>
#include <linux/input-event-codes.h>

namespace {

struct EvdevCode {
    // Used as an index into the table, so it must be below kEvdevKeyCount; the table is built at
    // compile time, where a larger number stops the build instead of writing past the end.
    int key;
    uint8 code;
};

// Beside KeyCodes.cpp's keysym table: the same platform codes, found by the
// device's key numbers.
constexpr EvdevCode g_evdevCodes[] = {
    { KEY_ESC, keycode::kEscape },
    { KEY_F1, 0x02 },
    { KEY_F2, 0x03 },
    { KEY_F3, 0x04 },
    { KEY_F4, 0x05 },
    { KEY_F5, 0x06 },
    { KEY_F6, 0x07 },
    { KEY_F7, 0x08 },
    { KEY_F8, 0x09 },
    { KEY_F9, 0x0A },
    { KEY_F10, 0x0B },
    { KEY_F11, 0x0C },
    { KEY_F12, 0x0D },
    { KEY_SYSRQ, keycode::kPrint },
    { KEY_PRINT, keycode::kPrint },
    { KEY_SCROLLLOCK, keycode::kScrollLock },
    { KEY_PAUSE, keycode::kPause },

    { KEY_BACKSPACE, 0x11 },
    { KEY_TAB, 0x12 },
    { KEY_ENTER, 0x13 },
    { KEY_SPACE, 0x14 },
    { KEY_INSERT, 0x15 },
    { KEY_DELETE, 0x16 },
    { KEY_HOME, 0x17 },
    { KEY_END, 0x18 },
    { KEY_PAGEUP, 0x19 },
    { KEY_PAGEDOWN, 0x1A },
    { KEY_LEFT, 0x1B },
    { KEY_UP, 0x1C },
    { KEY_RIGHT, 0x1D },
    { KEY_DOWN, 0x1E },
    { KEY_CAPSLOCK, keycode::kCapsLock },

    { KEY_1, keycode::kDigit0 + 1 },
    { KEY_2, keycode::kDigit0 + 2 },
    { KEY_3, keycode::kDigit0 + 3 },
    { KEY_4, keycode::kDigit0 + 4 },
    { KEY_5, keycode::kDigit0 + 5 },
    { KEY_6, keycode::kDigit0 + 6 },
    { KEY_7, keycode::kDigit0 + 7 },
    { KEY_8, keycode::kDigit0 + 8 },
    { KEY_9, keycode::kDigit0 + 9 },
    { KEY_0, keycode::kDigit0 },
    { KEY_MINUS, 0x2A },
    { KEY_EQUAL, 0x2B },
    { KEY_LEFTBRACE, 0x2C },
    { KEY_RIGHTBRACE, 0x2D },
    { KEY_BACKSLASH, 0x2E },
    { KEY_SEMICOLON, 0x2F },
    { KEY_APOSTROPHE, 0x30 },
    { KEY_GRAVE, 0x31 },
    { KEY_COMMA, 0x32 },
    { KEY_DOT, 0x33 },
    { KEY_SLASH, 0x34 },
    { KEY_102ND, 0x35 },

    { KEY_LEFTSHIFT, keycode::kLeftShift },
    { KEY_RIGHTSHIFT, keycode::kRightShift },
    { KEY_LEFTCTRL, keycode::kLeftControl },
    { KEY_RIGHTCTRL, keycode::kRightControl },
    { KEY_LEFTALT, keycode::kLeftAlt },
    { KEY_RIGHTALT, keycode::kRightAlt },
    { KEY_LEFTMETA, keycode::kLeftSuper },
    { KEY_RIGHTMETA, keycode::kRightSuper },
    // The key beside the right Super key is Compose to the kernel; some
    // keyboards send Menu instead.
    { KEY_COMPOSE, keycode::kMenu },
    { KEY_MENU, keycode::kMenu },
    { KEY_NUMLOCK, keycode::kNumLock },

    { KEY_KP0, keycode::kKeypad0 },
    { KEY_KP1, keycode::kKeypad0 + 1 },
    { KEY_KP2, keycode::kKeypad0 + 2 },
    { KEY_KP3, keycode::kKeypad0 + 3 },
    { KEY_KP4, keycode::kKeypad0 + 4 },
    { KEY_KP5, keycode::kKeypad0 + 5 },
    { KEY_KP6, keycode::kKeypad0 + 6 },
    { KEY_KP7, keycode::kKeypad0 + 7 },
    { KEY_KP8, keycode::kKeypad0 + 8 },
    { KEY_KP9, keycode::kKeypad0 + 9 },
    { KEY_KPDOT, 0x7A },
    { KEY_KPPLUS, 0x7B },
    { KEY_KPMINUS, 0x7C },
    { KEY_KPASTERISK, 0x7D },
    { KEY_KPSLASH, 0x7E },
    { KEY_KPENTER, 0x7F },
};

// The letters in their US places, A to Z.
constexpr int g_letterKeys[] = { KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K,
    KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z };

// Later writes win, so a key listed twice would keep its last code. Two keys may share one code,
// as KEY_SYSRQ and KEY_PRINT do.
constexpr std::array<uint8, kEvdevKeyCount> BuildTable()
{
    // Slots that neither list fills stay 0, and the lookup returns that 0 as it is; the promise of
    // keycode::kOther for such keys rests on that constant being 0.
    std::array<uint8, kEvdevKeyCount> table {};
    for (const EvdevCode& entry : g_evdevCodes)
        table[entry.key] = entry.code;
    // Kernel numbers follow the keyboard's rows, not the alphabet, hence the list; the platform
    // codes run on from kLetterA, so KEY_C, at index 2, gets kLetterA + 2.
    for (int letter = 0; letter < 26; ++letter)
        table[g_letterKeys[letter]] = uint8(keycode::kLetterA + letter);
    return table;
}

constexpr std::array<uint8, kEvdevKeyCount> g_table = BuildTable();

}

uint8 KeyCodeForEvdevKey(int key)
{
    // Both -1 and 256 stop here; 255 is the last number looked up.
    if (key < 0 || key >= kEvdevKeyCount)
        return keycode::kOther;
    return g_table[key];
}
