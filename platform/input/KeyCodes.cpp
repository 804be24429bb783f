/*
 * Translates X keysyms into the platform's key codes, and key codes into the modifier bits they
 * give. KeyCodeForKeysym computes letters and digits from their place in a run of keysyms and
 * looks the others up in a table; its result is what ModifierBitsForKeyCode and IsLockKeyCode
 * take. The functions keep no state, so they can be called from any thread and in any order.
 */
#include "KeyCodes.h"

#include <Keyboard.h>

#include <X11/keysym.h>

namespace {

// One row of the table below. Several keysyms may share a code, as Print and Sys_Req do, but a
// keysym should have one row, since the search stops at the first match.
struct KeysymCode {
    unsigned long keysym;
    // Codes written as numbers must fit around the named ones in KeyCodes.h: 0x2A follows the
    // digits, which end at 0x29, and 0x7A follows keypad 9 at 0x79.
    uint8 code;
};

// Keys are named by the first keysym of their keycode, so a letter follows
// the layout and a function key is F3 wherever the layout puts it.
constexpr KeysymCode g_keysymCodes[] = {
    { XK_Escape, keycode::kEscape },
    { XK_F1, 0x02 },
    { XK_F2, 0x03 },
    { XK_F3, 0x04 },
    { XK_F4, 0x05 },
    { XK_F5, 0x06 },
    { XK_F6, 0x07 },
    { XK_F7, 0x08 },
    { XK_F8, 0x09 },
    { XK_F9, 0x0A },
    { XK_F10, 0x0B },
    { XK_F11, 0x0C },
    { XK_F12, 0x0D },
    { XK_Print, keycode::kPrint },
    { XK_Sys_Req, keycode::kPrint },
    { XK_Scroll_Lock, keycode::kScrollLock },
    { XK_Pause, keycode::kPause },
    { XK_Break, keycode::kPause },

    { XK_BackSpace, 0x11 },
    { XK_Tab, 0x12 },
    { XK_ISO_Left_Tab, 0x12 },
    { XK_Return, 0x13 },
    { XK_space, 0x14 },
    { XK_Insert, 0x15 },
    { XK_Delete, 0x16 },
    { XK_Home, 0x17 },
    { XK_End, 0x18 },
    { XK_Prior, 0x19 },
    { XK_Next, 0x1A },
    { XK_Left, 0x1B },
    { XK_Up, 0x1C },
    { XK_Right, 0x1D },
    { XK_Down, 0x1E },
    { XK_Caps_Lock, keycode::kCapsLock },

    { XK_minus, 0x2A },
    { XK_equal, 0x2B },
    { XK_bracketleft, 0x2C },
    { XK_bracketright, 0x2D },
    { XK_backslash, 0x2E },
    { XK_semicolon, 0x2F },
    { XK_apostrophe, 0x30 },
    { XK_grave, 0x31 },
    { XK_comma, 0x32 },
    { XK_period, 0x33 },
    { XK_slash, 0x34 },
    { XK_less, 0x35 },

    { XK_Shift_L, keycode::kLeftShift },
    { XK_Shift_R, keycode::kRightShift },
    { XK_Control_L, keycode::kLeftControl },
    { XK_Control_R, keycode::kRightControl },
    { XK_Alt_L, keycode::kLeftAlt },
    { XK_Meta_L, keycode::kLeftAlt },
    { XK_Alt_R, keycode::kRightAlt },
    { XK_Meta_R, keycode::kRightAlt },
    // On layouts with AltGr the right Alt key carries this keysym instead.
    { XK_ISO_Level3_Shift, keycode::kRightAlt },
    { XK_Super_L, keycode::kLeftSuper },
    { XK_Hyper_L, keycode::kLeftSuper },
    { XK_Super_R, keycode::kRightSuper },
    { XK_Hyper_R, keycode::kRightSuper },
    { XK_Menu, keycode::kMenu },
    { XK_Num_Lock, keycode::kNumLock },

    // The keypad is named by its digits, whether Num Lock is on or not.
    { XK_KP_Insert, 0x70 },
    { XK_KP_End, 0x71 },
    { XK_KP_Down, 0x72 },
    { XK_KP_Next, 0x73 },
    { XK_KP_Left, 0x74 },
    { XK_KP_Begin, 0x75 },
    { XK_KP_Right, 0x76 },
    { XK_KP_Home, 0x77 },
    { XK_KP_Up, 0x78 },
    { XK_KP_Prior, 0x79 },
    { XK_KP_Delete, 0x7A },
    { XK_KP_Decimal, 0x7A },
    { XK_KP_Add, 0x7B },
    { XK_KP_Subtract, 0x7C },
    { XK_KP_Multiply, 0x7D },
    { XK_KP_Divide, 0x7E },
    { XK_KP_Enter, 0x7F },
};

}

uint8 KeyCodeForKeysym(unsigned long keysym)
{
    // Both cases of a letter are the same key, so b and B both become 0x41.
    if (keysym >= XK_a && keysym <= XK_z)
        return uint8(keycode::kLetterA + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return uint8(keycode::kLetterA + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return uint8(keycode::kDigit0 + (keysym - XK_0));
    // These match the codes the table gives the keypad's other keysyms: XK_KP_5 and XK_KP_Begin
    // are both 0x75.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return uint8(keycode::kKeypad0 + (keysym - XK_KP_0));
    for (const KeysymCode& entry : g_keysymCodes) {
        if (entry.keysym == keysym)
            return entry.code;
    }
    // Keys without a code all share this value, so it cannot tell one from another.
    return keycode::kOther;
}

// Alt gives the command bits and Super the option bits. A key with a left and a right gives the
// general bit and the one for its side, so callers can test for either. The lock keys fall to 0
// here.
uint32 ModifierBitsForKeyCode(uint8 code)
{
    switch (code) {
    case keycode::kLeftShift:
        return B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
    case keycode::kRightShift:
        return B_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
    case keycode::kLeftControl:
        return B_CONTROL_KEY | B_LEFT_CONTROL_KEY;
    case keycode::kRightControl:
        return B_CONTROL_KEY | B_RIGHT_CONTROL_KEY;
    case keycode::kLeftAlt:
        return B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
    case keycode::kRightAlt:
        return B_COMMAND_KEY | B_RIGHT_COMMAND_KEY;
    case keycode::kLeftSuper:
        return B_OPTION_KEY | B_LEFT_OPTION_KEY;
    case keycode::kRightSuper:
        return B_OPTION_KEY | B_RIGHT_OPTION_KEY;
    case keycode::kMenu:
        return B_MENU_KEY;
    default:
        return 0;
    }
}

bool IsLockKeyCode(uint8 code)
{
    return code == keycode::kCapsLock || code == keycode::kNumLock || code == keycode::kScrollLock;
}
