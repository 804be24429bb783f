/*
 * Builds an escaped copy in one pass, byte by byte.
 */
#include "LogText.h"

#include <cstdio>

std::string EscapedForLog(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // A signed char from 0x80 up would be negative and count as a control character.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            escaped += c;
            continue;
        }
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default: {
            // Backslash, x, two digits and the terminator: 0x1b gives \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        }
        }
    }
    return escaped;
}
