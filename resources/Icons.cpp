/*
 * Turns the character art of the two icons into colour map indices. Rasterize looks up each
 * character in the legend and appends its index, row by row, and IconPixels picks the drawing for
 * it. IconSide takes its answer from the number of rows, so art and size cannot drift apart.
 * Mistakes in the art are found when the pixels are asked for, not when the code is compiled.
 */
#include "Icons.h"

#include "ColorMap.h"

#include <algorithm>
#include <array>
#include <utility>

namespace resources {

namespace {

    // Which colour each character of the art stands for.
    constexpr std::array<std::pair<char, uint8_t>, 9> g_legend { {
        { '.', kTransparentIndex },
        { 'K', colour::kOutline },
        { 'W', colour::kWhite },
        { 'T', colour::kKeyTop },
        { 'S', colour::kKeySide },
        { 'D', colour::kKeyShadow },
        { 'L', colour::kDarkBlue },
        { 'O', colour::kOrange },
        { 'R', colour::kDarkOrange },
    } };

    // All 32 rows must be present, since a missing initializer would leave a null pointer for
    // Rasterize to read. Each row needs 32 characters, all of them from the legend.
    constexpr std::array<const char*, 32> g_largeArt { {
        ".....................RRRRRRRRRRR",
        "......................ROOOOOOOOR",
        ".......................ROOOOOOOR",
        "........................ROOOOOOR",
        ".........................ROOOOOR",
        "........................ROOOOOOR",
        ".......................ROOOROOOR",
        "......................ROOOR.ROOR",
        ".....................ROOOR...ROR",
        ".KKKKKKKKKKKKKKKKKKKROOOR.....RR",
        "KKSSSSSSSSSSSSSSSSSROOOR.......R",
        "KSSWWWWWWWWWWWWWWWROOOR.........",
        "KSSWTTTTTTTTTTTTTTOOORK.........",
        "KSSWTTTTTTTTTTTTTTTORSK.........",
        "KSSWTTTLLLLLLLLTTTTTSSK.........",
        "KSSWTTTLLLLLLLLTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTLLLLLLTTTTTTTSSK.........",
        "KSSWTTTLLLLLLTTTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTLLTTTTTTTTTTTSSK.........",
        "KSSWTTTTTTTTTTTTTTTTSSK.........",
        "KSSWTTTTTTTTTTTTTTTTSSK.........",
        "KSSWTTTTTTTTTTTTTTTTSSK.........",
        "KDDDDDDDDDDDDDDDDDDDDDK.........",
        "KDDDDDDDDDDDDDDDDDDDDDK.........",
        "KDDDDDDDDDDDDDDDDDDDDDK.........",
        "KKDDDDDDDDDDDDDDDDDDDKK.........",
        ".KKKKKKKKKKKKKKKKKKKKK..........",
    } };

    // A separate drawing rather than a scaled copy of the large one; the same rules hold with 16
    // rows of 16 characters.
    constexpr std::array<const char*, 16> g_smallArt { {
        ".........RRRRRRR",
        "..........ROOOOR",
        "...........ROOOR",
        "..........ROOOOR",
        ".........ROOOROR",
        ".KKKKKKKROOOR.RR",
        "KKWWWWWROOOR...R",
        "KWTTTTTOOORK....",
        "KWTLLLLTORSK....",
        "KWTLTTTTTTSK....",
        "KWTLLLTTTTSK....",
        "KWTLTTTTTTSK....",
        "KWTLTTTTTTSK....",
        "KDDDDDDDDDDK....",
        "KKDDDDDDDDKK....",
        ".KKKKKKKKKK.....",
    } };

    // Side is deduced from the art's row count and also serves as the required row length, which
    // keeps the icon square. The first small row, nine '.' and seven 'R', becomes nine times 255
    // and then seven times 249.
    template <size_t Side>
    std::vector<uint8_t> Rasterize(const std::array<const char*, Side>& art, std::string* error)
    {
        std::vector<uint8_t> pixels;
        pixels.reserve(Side * Side);
        for (size_t row = 0; row < Side; ++row) {
            std::string line = art[row];
            // The length is checked before any pixel of the row is added: a short row would shift
            // all the pixels after it. The row number in the message counts from 0.
            if (line.size() != Side) {
                if (error)
                    *error = "row " + std::to_string(row) + " has " + std::to_string(line.size())
                        + " pixels, not " + std::to_string(Side);
                return {};
            }
            for (char character : line) {
                // A linear search is enough for a legend of nine entries.
                auto entry = std::find_if(g_legend.begin(), g_legend.end(),
                    [&](const auto& pair) { return pair.first == character; });
                if (entry == g_legend.end()) {
                    if (error)
                        *error = std::string("row ") + std::to_string(row) + " uses '" + character
                            + "', which has no colour";
                    // The pixels gathered so far are dropped, so a caller sees either the whole
                    // icon or an empty vector.
                    return {};
                }
                pixels.push_back(entry->second);
            }
        }
        return pixels;
    }

}

// The art is square, so the number of rows is also the width.
int IconSide(IconKind kind)
{
    return kind == IconKind::Large ? int(g_largeArt.size()) : int(g_smallArt.size());
}

std::vector<uint8_t> IconPixels(IconKind kind, std::string* error)
{
    if (kind == IconKind::Large)
        return Rasterize(g_largeArt, error);
    return Rasterize(g_smallArt, error);
}

}
