#pragma once

// Trundo's two icons, a keycap with a launch arrow, drawn as character art in
// Icons.cpp: one character a pixel, mapped to indices of the colour map in
// ColorMap.h. The resource compiler stores the pixels in the executable and
// writes the PNGs that the desktop shows.

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

enum class IconKind { Large, Small };

/// 32 for the large icon, 16 for the small one.
int IconSide(IconKind kind);

/// side x side colour indices, row by row from the top. Empty when the art is
/// malformed (a row of the wrong length or a character without a colour);
/// error then says where.
std::vector<uint8_t> IconPixels(IconKind kind, std::string* error = nullptr);

}
