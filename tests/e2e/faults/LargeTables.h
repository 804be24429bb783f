#pragma once

// Two large binding tables for the save tests: 39 texts of 10 to 25 kB of
// bytes 1 to 255 each, so that one save writes most of a megabyte (a
// settings file may not be larger than 1 MiB) and a kill can land in its
// middle. The same seed always gives the same table, so the
// saving program and the test that checks the file agree without talking.

#include <cstdint>
#include <string>
#include <vector>

namespace largetables {

constexpr uint32_t kOldSeed = 1;
constexpr uint32_t kNewSeed = 2;

inline std::vector<std::string> Texts(uint32_t seed)
{
    // xorshift32: cheap enough to make megabytes at every start of the saver.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<std::string> texts(39);
    for (std::string& text : texts) {
        text.resize(10 * 1024 + next() % (15 * 1024 + 1));
        for (char& c : text)
            c = static_cast<char>(1 + next() % 255);
    }
    return texts;
}

/// The settings file's bytes for texts: each text and its NUL, in slot order.
inline std::string FileBytes(const std::vector<std::string>& texts)
{
    std::string bytes;
    for (const std::string& text : texts) {
        bytes += text;
        bytes += '\0';
    }
    return bytes;
}

}
