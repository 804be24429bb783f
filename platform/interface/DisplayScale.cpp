/*
 * Works out the drawing scale and keeps it in g_factor, which Factor hands out. Read sets it from
 * TRUNDO_SCALE if that is usable, else from the X resources, else to 1. FitWindow may lower it
 * afterwards, so a pixel size worked out before that call can be out of date.
 */
#include "DisplayScale.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace display_scale {
namespace {

    std::atomic<double> g_factor { 1 };

    // A whole decimal number of the text and nothing else ("1.5", not
    // "1.5x" or "").
    std::optional<double> Number(const std::string& text)
    {
        // strtod would skip leading white space, so it is refused first; the cast keeps isspace
        // defined for negative chars.
        if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
            return std::nullopt;
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // The last test drops NaN, which strtod accepts as text. Infinity passes and is left to
        // the callers' range limits.
        if (end == text.c_str() || *end != '\0' || !(value == value))
            return std::nullopt;
        return value;
    }

    std::string Trimmed(const std::string& text)
    {
        size_t first = text.find_first_not_of(" \t");
        size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }

}

std::optional<double> FromSetting(const std::string& text)
{
    std::optional<double> value = Number(Trimmed(text));
    // Out of range is refused, not clamped: "5" gives nullopt, while a dpi that comes to 5 is cut
    // to 4.
    if (!value || *value < kSmallest || *value > kLargest)
        return std::nullopt;
    return value;
}

std::optional<double> FromResources(const std::string& resources)
{
    // One resource a line, "name:\tvalue"; the last of a name counts, as
    // in xrdb's database.
    std::optional<double> dpi;
    std::istringstream lines(resources);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        // An unusable value leaves an earlier good one standing: 120 followed by "x" still gives
        // 120 / 96 = 1.25.
        if (std::optional<double> value = Number(Trimmed(line.substr(colon + 1))); value && *value > 0)
            dpi = value;
    }
    if (!dpi)
        return std::nullopt;
    return std::clamp(*dpi / 96, kSmallest, kLargest);
}

void Read(Display* display)
{
    if (const char* setting = std::getenv("TRUNDO_SCALE"); setting && *setting) {
        if (std::optional<double> factor = FromSetting(setting)) {
            g_factor = *factor;
            return;
        }
        std::fprintf(stderr, "%s: TRUNDO_SCALE=\"%s\" is not a number from 1 to 4; it is left aside\n",
            program_invocation_short_name, setting);
    }
    const char* resources = display ? XResourceManagerString(display) : nullptr;
    g_factor = FromResources(resources ? resources : "").value_or(1);
}

double Factor()
{
    return g_factor;
}

double FittingFactor(double factor, double right, double bottom, int areaRight, int areaBottom)
{
    if (right <= 0 || bottom <= 0 || areaRight <= 0 || areaBottom <= 0)
        return factor;
    double fits = std::min(areaRight / right, areaBottom / bottom);
    if (fits >= factor)
        return factor;
    // Rounds down so the window still fits: 1000 x 800 points in 1920 x 1040 pixels at factor 2
    // would fit at 1.3, which becomes 1.25. A fit of 0.8 becomes 1, so such a window still
    // overruns the area.
    return std::max(kSmallest, std::floor(fits * 4) / 4);
}

void FitWindow(double left, double top, double right, double bottom, int areaRight, int areaBottom)
{
    double factor = g_factor;
    double fitting = FittingFactor(factor, right, bottom, areaRight, areaBottom);
    // Equal when the window fits or the scale is already 1, so nothing is reported then.
    if (fitting >= factor)
        return;
    g_factor = fitting;
    std::fprintf(stderr,
        "%s: a window of %g x %g points at (%g, %g) does not fit the screen's work area (%d x %d pixels) at "
        "scale %g; scale %g is used\n",
        program_invocation_short_name, right - left, bottom - top, left, top, areaRight, areaBottom, factor,
        fitting);
}

}
