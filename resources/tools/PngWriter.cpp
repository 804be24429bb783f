/*
 * Encodes RGBA pixels as a PNG in memory with libpng's simplified API: the colours are flattened
 * to bytes, one call finds the size, and a second fills a string of that size.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstring>

namespace resources {

namespace {

    // The pixels as libpng's RGBA bytes, whatever the layout of Rgba.
    std::vector<png_byte> RgbaBytes(const std::vector<Rgba>& pixels)
    {
        std::vector<png_byte> bytes;
        bytes.reserve(pixels.size() * 4);
        for (const Rgba& pixel : pixels)
            bytes.insert(bytes.end(), { pixel.red, pixel.green, pixel.blue, pixel.alpha });
        return bytes;
    }

}

std::string EncodePng(int width, int height, const std::vector<Rgba>& pixels, std::string* error)
{
    png_image image;
    // libpng expects the whole struct zeroed, its opaque pointer included, before the version and
    // the other fields are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> bytes = RgbaBytes(pixels);

    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    // The row stride of 0 tells libpng that the rows follow one another without padding.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr) && size > 0) {
        std::string png(size, '\0');
        if (png_image_write_to_memory(&image, png.data(), &size, 0, bytes.data(), 0, nullptr)) {
            // The call sets size to the number of bytes it wrote, and the string is trimmed to
            // that.
            png.resize(size);
            return png;
        }
    }
    *error = image.message[0] ? image.message : "libpng wrote nothing";
    png_image_free(&image);
    return {};
}

}
