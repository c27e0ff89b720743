// Glyphs: what each byte of video memory looks like on the terminal, in
// UTF-8, in the terminal's line-drawing set, or as a plain ASCII stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/terminfo.h"

// The bytes never hold a control code or anything that starts an escape
// sequence.
struct Glyph {
    std::string bytes;
    bool alternate = false;  // sent inside the alternate character set
};
using GlyphTable = std::array<Glyph, 256>;
enum class GlyphSet : std::uint8_t { utf8, line_drawing, ascii };
GlyphTable glyph_table(const TerminalCaps& caps, GlyphSet set);
