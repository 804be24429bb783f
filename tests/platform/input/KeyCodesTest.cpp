// The key code scheme: only F1 to F12 take the codes the scan counts, every
// code fits the 128-bit state, and only the modifier keys give modifiers.

#include "input/KeyCodes.h"

#include <Keyboard.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

namespace {

TEST(KeyCodesTest, OnlyTheFunctionKeysHaveTheFunctionKeyCodes)
{
    // Every keysym there is: Latin-1 and the function keys below 0x10000,
    // Unicode keysyms above.
    for (unsigned long keysym = 0; keysym <= 0x110FFFF; keysym = keysym == 0xFFFF ? 0x1000000 : keysym + 1) {
        uint8 code = KeyCodeForKeysym(keysym);
        ASSERT_LT(code, 128) << "keysym 0x" << std::hex << keysym;
        // The keysyms XK_F1 to XK_F12 are consecutive, so the expected code is 0x02 plus the
        // distance from F1: F3 gives 0x02 + 2 = 0x04, F12 gives 0x02 + 11 = 0x0D.
        bool functionKey = keysym >= XK_F1 && keysym <= XK_F12;
        if (functionKey)
            ASSERT_EQ(code, 0x02 + (keysym - XK_F1)) << "keysym 0x" << std::hex << keysym;
        else
            ASSERT_TRUE(code < 0x02 || code > 0x0D)
                << "keysym 0x" << std::hex << keysym << " has code " << int(code);
    }
}

TEST(KeyCodesTest, LettersAreOneKeyWhateverTheirCase)
{
    for (unsigned long letter = 0; letter < 26; ++letter)
        EXPECT_EQ(KeyCodeForKeysym(XK_a + letter), KeyCodeForKeysym(XK_A + letter));
    // Without this check the loop above would also pass if all letters shared a single code.
    EXPECT_NE(KeyCodeForKeysym(XK_a), KeyCodeForKeysym(XK_b));
}

TEST(KeyCodesTest, OnlyModifierKeysGiveModifierBits)
{
    const uint32 modifierCodes[] = {
        keycode::kLeftShift,
        keycode::kRightShift,
        keycode::kLeftControl,
        keycode::kRightControl,
        keycode::kLeftAlt,
        keycode::kRightAlt,
        keycode::kLeftSuper,
        keycode::kRightSuper,
        keycode::kMenu,
    };
    // Collects the bits of the codes already visited, so that each new code can be compared with
    // those before it.
    uint32 seen = 0;
    for (int code = 0; code < 128; ++code) {
        uint32 bits = ModifierBitsForKeyCode(uint8(code));
        bool isModifier = std::find(std::begin(modifierCodes), std::end(modifierCodes), uint32(code))
            != std::end(modifierCodes);
        EXPECT_EQ(bits != 0, isModifier) << "code " << code;
        // A lock bit tells whether a lock is on, not whether its key is down, so no key code may
        // give one.
        EXPECT_EQ(bits & (B_CAPS_LOCK | B_NUM_LOCK | B_SCROLL_LOCK), 0u)
            << "code " << code << " gives a lock bit";
        // The general bits, such as B_SHIFT_KEY, are masked out because the left and right keys
        // both give them; what remains names one side and may turn up only once.
        EXPECT_EQ(seen & bits & ~(B_SHIFT_KEY | B_CONTROL_KEY | B_COMMAND_KEY | B_OPTION_KEY), 0u)
            << "code " << code << " shares a side bit with another key";
        seen |= bits;
    }
    // An exact comparison: a bit that no key gives fails it, and so does a bit beyond the expected
    // set.
    EXPECT_EQ(seen, 0xFFC7u) << "some modifier bit is given by no key";
}

}
