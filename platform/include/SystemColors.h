#pragma once

// The system's 256-colour map, in which images of one byte a pixel (the
// icons in an executable's resources) are stored: each byte is an index
// into it. Index B_TRANSPARENT_MAGIC_CMAP8 is transparent: a pixel with that
// index shows whatever lies behind the image.

#include "GraphicsDefs.h"

#include <array>
#include <cstddef>

constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 255;

namespace system_colors_detail {

constexpr std::array<rgb_color, 256> MakeSystemColors()
{
    std::array<rgb_color, 256> map {};
    // 0 to 31: a grey ramp from black to white.
    for (int grey = 0; grey < 32; ++grey) {
        auto level = uint8((grey * 255 + 15) / 31);
        map[size_t(grey)] = { level, level, level, 255 };
    }
    // 32 to 247: a 6x6x6 colour cube, 32 + 36 red + 6 green + blue, each
    // level 0 to 5 in steps of 51.
    for (int red = 0; red < 6; ++red) {
        for (int green = 0; green < 6; ++green) {
            for (int blue = 0; blue < 6; ++blue)
                map[size_t(32 + red * 36 + green * 6 + blue)]
                    = { uint8(red * 51), uint8(green * 51), uint8(blue * 51), 255 };
        }
    }
    // 248 to 254: accents between the cube's steps (two oranges, two blues,
    // three warm greys).
    map[248] = { 255, 136, 0, 255 };
    map[249] = { 176, 64, 0, 255 };
    map[250] = { 150, 190, 255, 255 };
    map[251] = { 0, 60, 150, 255 };
    map[252] = { 236, 232, 224, 255 };
    map[253] = { 176, 172, 164, 255 };
    map[254] = { 112, 108, 104, 255 };
    map[B_TRANSPARENT_MAGIC_CMAP8] = { 255, 255, 255, 0 };
    return map;
}

inline constexpr std::array<rgb_color, 256> g_systemColors = MakeSystemColors();

}

/// The colour of every index of the system's colour map.
constexpr const std::array<rgb_color, 256>& system_colors()
{
    return system_colors_detail::g_systemColors;
}
