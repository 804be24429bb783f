#pragma once

// The desktop's copies of our icons as PNG files: 8-bit RGBA, written by
// libpng.

#include "ColorMap.h"

#include <string>
#include <vector>

namespace resources {

/// The PNG file's bytes for width x height pixels given row by row from the
/// top; empty when libpng refuses (error then says why). pixels must hold
/// width x height colours.
std::string EncodePng(int width, int height, const std::vector<Rgba>& pixels, std::string* error);

}
