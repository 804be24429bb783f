#pragma once

// The 256-colour map in which our icons store one byte per pixel: the
// system's colour map (SystemColors.h), which the windows use to show the
// icons, in the form the PNG writer takes. Index 255 is the transparent
// colour: a pixel with that index shows whatever lies behind the icon.

#include <array>
#include <cstdint>

namespace resources {

struct Rgba {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha; // 0 transparent, 255 opaque

    bool operator==(const Rgba&) const = default;
};

constexpr uint8_t kTransparentIndex = 255;

/// Indices of the colours the icons are drawn in. 0 to 31 are a grey ramp
/// from black to white, 32 to 247 a 6x6x6 colour cube (32 + 36 red + 6 green
/// + blue, each level 0 to 5 in steps of 51), 248 to 254 the system's accents.
namespace colour {
    constexpr uint8_t kBlack = 0;
    constexpr uint8_t kOutline = 4;
    constexpr uint8_t kWhite = 31;
    constexpr uint8_t kOrange = 248;
    constexpr uint8_t kDarkOrange = 249;
    constexpr uint8_t kLightBlue = 250;
    constexpr uint8_t kDarkBlue = 251;
    constexpr uint8_t kKeyTop = 252;
    constexpr uint8_t kKeySide = 253;
    constexpr uint8_t kKeyShadow = 254;
}

/// The colour of every index.
const std::array<Rgba, 256>& ColorMap();

}
