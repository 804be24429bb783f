/*
 * Copies the system's colour table into Rgba form at compile time, so the map is ready before any
 * code runs and ColorMap can hand out a lasting reference.
 */
#include "ColorMap.h"

#include <SystemColors.h>

namespace resources {

namespace {

    constexpr std::array<Rgba, 256> MakeColorMap()
    {
        std::array<Rgba, 256> map {};
        for (size_t index = 0; index < map.size(); ++index) {
            const rgb_color& colour = system_colors()[index];
            map[index] = { colour.red, colour.green, colour.blue, colour.alpha };
        }
        return map;
    }

    constexpr std::array<Rgba, 256> g_colorMap = MakeColorMap();

}

const std::array<Rgba, 256>& ColorMap()
{
    return g_colorMap;
}

}
