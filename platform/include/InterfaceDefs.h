#pragma once

// Constants of the interface kit: window types and flags, resizing modes,
// view flags, borders, alignments and the key characters the kit knows.

#include "SupportDefs.h"

using window_type = uint32;
constexpr window_type B_TITLED_WINDOW = 1;
constexpr window_type B_MODAL_WINDOW = 3;

// Window flags.
constexpr uint32 B_NOT_MOVABLE = 0x1;
constexpr uint32 B_NOT_RESIZABLE = 0x2;
constexpr uint32 B_NOT_CLOSABLE = 0x20;
constexpr uint32 B_NOT_ZOOMABLE = 0x40;
constexpr uint32 B_NOT_MINIMIZABLE = 0x4000;

constexpr uint32 B_CURRENT_WORKSPACE = 0;

// Resizing modes. They are kept, but no window of this kit ever resizes.
constexpr uint32 B_FOLLOW_NONE = 0;
constexpr uint32 B_FOLLOW_LEFT = 0x0202;
constexpr uint32 B_FOLLOW_TOP = 0x1010;

// View flags.
constexpr uint32 B_WILL_DRAW = 0x20000000;
constexpr uint32 B_NAVIGABLE = 0x02000000;
constexpr uint32 B_FRAME_EVENTS = 0x04000000;
constexpr uint32 B_NAVIGABLE_JUMP = 0x08000000;

enum border_style : uint32 { B_PLAIN_BORDER = 0, B_FANCY_BORDER = 1, B_NO_BORDER = 2 };
enum alignment : uint32 { B_ALIGN_LEFT = 0, B_ALIGN_RIGHT = 1, B_ALIGN_CENTER = 2 };
enum orientation : uint32 { B_HORIZONTAL = 0, B_VERTICAL = 1 };
enum menu_layout : uint32 { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN = 1, B_ITEMS_IN_MATRIX = 2 };
enum list_view_type : uint32 { B_SINGLE_SELECTION_LIST = 0, B_MULTIPLE_SELECTION_LIST = 1 };
enum button_width : uint32 { B_WIDTH_AS_USUAL = 0, B_WIDTH_FROM_WIDEST = 1, B_WIDTH_FROM_LABEL = 2 };
enum alert_type : uint32 {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4
};

// Key characters.
constexpr char B_ENTER = 0x0a;
constexpr char B_ESCAPE = 0x1b;
