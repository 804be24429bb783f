#pragma once

// A font as the views use it: a size in pixels (the kit draws in one sans
// serif family). Copyable; a view keeps its own copy.

#include "SupportDefs.h"

constexpr uint32 B_FONT_SIZE = 0x1;
constexpr uint32 B_FONT_ALL = 0xFF;

class BFont {
public:
    /// The plain font every view starts with (12 pixels, fitting 20-pixel
    /// controls and 16-pixel list rows).
    BFont() = default;
    BFont(const BFont&) = default;
    BFont& operator=(const BFont&) = default;

    bool operator==(const BFont&) const = default;

    float Size() const { return m_size; }
    /// Sizes below 1 become 1.
    void SetSize(float size) { m_size = size < 1 ? 1 : size; }

    /// Width in pixels of text drawn in this font. Needs the display: it
    /// opens the kit's display when that has not happened yet; 0 without one.
    float StringWidth(const char* text) const;

private:
    float m_size = 12;
};
