#pragma once

// Where the configuration window's controls are on a test's screen: the
// window stands at (50, 50) and no window manager moves it, so a point (x, y)
// of the window is (50 + x, 50 + y) on the screen.

namespace testsupport {

struct Point {
    int x;
    int y;
};

// The bottom row of buttons, 50 wide and 15 apart from (10, 250).
constexpr Point kSave { 85, 310 };
constexpr Point kUse { 150, 310 };
constexpr Point kDelete { 215, 310 };
constexpr Point kAbout { 280, 310 };
constexpr Point kQuit { 345, 310 };
constexpr Point kCancel { 410, 310 };
constexpr Point kAdd { 405, 268 };
// The modifier bar starts at (10, 210) and is fitted to "Shift" (about 50
// wide); the key bar follows the "+" 40 pixels after the modifier bar's end.
constexpr Point kModifierBar { 50 + 20, 50 + 220 };
constexpr Point kKeyBar { 50 + 110, 50 + 220 };
// Inside the text field whatever the bars' fitted widths.
constexpr Point kField { 250, 270 };

// Rows are 16 pixels high from the lists' top at 25.
constexpr Point KeyRow(int row)
{
    return { 50 + 36, 50 + 25 + 8 + 16 * row };
}
constexpr Point ProgramRow(int row)
{
    return { 50 + 217, 50 + 25 + 8 + 16 * row };
}

}
