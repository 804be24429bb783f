#include "PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace resources {

namespace {

    constexpr size_t kMaxStoredBlock = 65535;

    std::array<uint32_t, 256> MakeCrcTable()
    {
        std::array<uint32_t, 256> table {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }

    uint32_t Crc32(const std::string& bytes)
    {
        static const std::array<uint32_t, 256> table = MakeCrcTable();
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : bytes)
            crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
        return crc ^ 0xFFFFFFFFu;
    }

    uint32_t Adler32(const std::string& bytes)
    {
        uint32_t a = 1, b = 0;
        for (unsigned char byte : bytes) {
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        return (b << 16) | a;
    }

    void PutBigEndian32(std::string& out, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((value >> shift) & 0xff));
    }

    void PutChunk(std::string& out, const char* type, const std::string& data)
    {
        PutBigEndian32(out, uint32_t(data.size()));
        std::string typed = std::string(type, 4) + data;
        out += typed;
        PutBigEndian32(out, Crc32(typed));
    }

    // A zlib stream of stored (uncompressed) deflate blocks.
    std::string ZlibStored(const std::string& raw)
    {
        std::string out = { char(0x78), char(0x01) };
        size_t position = 0;
        do {
            size_t length = std::min(kMaxStoredBlock, raw.size() - position);
            bool last = position + length == raw.size();
            out.push_back(char(last ? 1 : 0));
            out.push_back(char(length & 0xff));
            out.push_back(char(length >> 8));
            out.push_back(char(~length & 0xff));
            out.push_back(char((~length >> 8) & 0xff));
            out.append(raw, position, length);
            position += length;
        } while (position < raw.size());
        PutBigEndian32(out, Adler32(raw));
        return out;
    }

}

std::string EncodePng(int width, int height, const std::vector<Rgba>& pixels)
{
    std::string raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 4));
    for (int row = 0; row < height; ++row) {
        raw.push_back(0); // filter type None
        for (int column = 0; column < width; ++column) {
            const Rgba& pixel = pixels[size_t(row) * size_t(width) + size_t(column)];
            raw += { char(pixel.red), char(pixel.green), char(pixel.blue), char(pixel.alpha) };
        }
    }

    std::string header;
    PutBigEndian32(header, uint32_t(width));
    PutBigEndian32(header, uint32_t(height));
    header += { 8, 6, 0, 0, 0 }; // 8 bits a channel, RGBA, deflate, no filter choice, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", "");
    return png;
}

}
