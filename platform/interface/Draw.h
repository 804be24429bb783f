#pragma once

// Small drawing helpers shared by the kit's widgets (display thread, with
// the toolkit's lock held).

#include "Font.h"
#include "GraphicsDefs.h"

#include <FL/Enumerations.H>

namespace draw {

/// The toolkit colour for an rgb_color.
inline Fl_Color Color(rgb_color color)
{
    return fl_rgb_color(color.red, color.green, color.blue);
}

/// The one sans-serif face the kit draws in.
constexpr Fl_Font kFace = FL_HELVETICA;

inline int Size(const BFont& font)
{
    return int(font.Size() + 0.5f);
}

}
