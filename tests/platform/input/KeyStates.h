#pragma once

// What a key_info report holds, read back as a set of key codes, for the
// tests that feed keys to a keyboard and check its report.

#include "Keyboard.h"

#include <set>

inline std::set<int> Codes(const key_info& info)
{
    std::set<int> codes;
    for (int code = 0; code < 128; ++code) {
        if (info.key_states[code / 8] & (0x80 >> (code % 8)))
            codes.insert(code);
    }
    return codes;
}
