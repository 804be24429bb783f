#pragma once

// A minimal PNG encoder for the desktop's copies of our icons: 8-bit RGBA,
// no interlace, the image data in uncompressed deflate blocks (the icons are
// a few kilobytes, so compression would buy nothing worth its code).

#include "ColorMap.h"

#include <string>
#include <vector>

namespace resources {

/// The PNG file's bytes for width x height pixels given row by row from the
/// top. pixels must hold width x height colours.
std::string EncodePng(int width, int height, const std::vector<Rgba>& pixels);

}
