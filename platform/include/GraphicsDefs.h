#pragma once

// Colours, 8 bits per channel; alpha 255 is opaque.

#include "SupportDefs.h"

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    constexpr bool operator==(const rgb_color&) const = default;
};

/// The grey of panels and window backgrounds.
constexpr rgb_color B_PANEL_BACKGROUND_COLOR_VALUE = { 216, 216, 216, 255 };
constexpr rgb_color B_WHITE_COLOR_VALUE = { 255, 255, 255, 255 };
constexpr rgb_color B_BLACK_COLOR_VALUE = { 0, 0, 0, 255 };
