#include "Font.h"

#include "Display.h"
#include "Draw.h"

#include <FL/fl_draw.H>

#include <cstring>

float BFont::StringWidth(const char* text) const
{
    if (!text || !*text)
        return 0;
    if (!display::Start()) {
        // Without a display there are no metrics; an average glyph width
        // keeps layouts sane.
        return float(std::strlen(text)) * m_size * 0.6f;
    }
    UiLock lock;
    fl_font(draw::kFace, draw::Size(*this));
    return float(fl_width(text) / display_scale::Factor());
}
