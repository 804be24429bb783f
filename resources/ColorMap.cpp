#include "ColorMap.h"

namespace resources {

namespace {

    constexpr std::array<Rgba, 256> MakeColorMap()
    {
        std::array<Rgba, 256> map {};
        for (int grey = 0; grey < 32; ++grey) {
            auto level = uint8_t((grey * 255 + 15) / 31);
            map[grey] = { level, level, level, 255 };
        }
        for (int red = 0; red < 6; ++red) {
            for (int green = 0; green < 6; ++green) {
                for (int blue = 0; blue < 6; ++blue)
                    map[32 + red * 36 + green * 6 + blue]
                        = { uint8_t(red * 51), uint8_t(green * 51), uint8_t(blue * 51), 255 };
            }
        }
        map[colour::kOrange] = { 255, 136, 0, 255 };
        map[colour::kDarkOrange] = { 176, 64, 0, 255 };
        map[colour::kLightBlue] = { 150, 190, 255, 255 };
        map[colour::kDarkBlue] = { 0, 60, 150, 255 };
        map[colour::kKeyTop] = { 236, 232, 224, 255 };
        map[colour::kKeySide] = { 176, 172, 164, 255 };
        map[colour::kKeyShadow] = { 112, 108, 104, 255 };
        map[kTransparentIndex] = { 255, 255, 255, 0 };
        return map;
    }

    constexpr std::array<Rgba, 256> g_colorMap = MakeColorMap();

}

const std::array<Rgba, 256>& ColorMap()
{
    return g_colorMap;
}

}
