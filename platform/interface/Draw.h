#pragma once

// Small drawing helpers shared by the kit's widgets (display thread, with
// the toolkit's lock held).

#include "DisplayScale.h"
#include "Font.h"
#include "GraphicsDefs.h"

#include <FL/Enumerations.H>

#include <cmath>

namespace draw {

/// The toolkit colour for an rgb_color.
inline Fl_Color Color(rgb_color color)
{
    return fl_rgb_color(color.red, color.green, color.blue);
}

/// The one sans-serif face the kit draws in.
constexpr Fl_Font kFace = FL_HELVETICA;

/// A coordinate or length in points as the nearest whole device pixel.
inline int Pixels(double points)
{
    return int(std::lround(points * display_scale::Factor()));
}

/// Device pixels as points.
inline float Points(int pixels)
{
    return float(pixels / display_scale::Factor());
}

/// The pixels from a start to an end in points, each rounded on its own,
/// so that spans laid end to end meet exactly.
inline int Span(double from, double to)
{
    return Pixels(to) - Pixels(from);
}

/// The font's size in device pixels.
inline int Size(const BFont& font)
{
    return Pixels(font.Size());
}

}
