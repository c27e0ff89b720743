// Code page 437: the glyph of every byte, as Unicode and as what a terminal
// without Unicode can show.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/ascii.h"

// The bytes whose glyph is a blank: NUL, the blank and 255, the no-break space.
constexpr bool cp437_is_blank(std::uint8_t byte) {
    constexpr std::uint8_t NUL = 0;
    constexpr std::uint8_t NO_BREAK_SPACE = 255;
    return byte == NUL || byte == CHAR_BLANK || byte == NO_BREAK_SPACE;
}

// The UTF-8 bytes of the glyph of a CP437 byte, control codes 0..31 and 127
// included (0 and 255 show as a blank).
std::string_view cp437_glyph_utf8(std::uint8_t byte);
// The Unicode code point of that glyph.
char32_t cp437_to_unicode(std::uint8_t byte);
// The CP437 byte whose glyph is code point, or -1 when CP437 has none. Bytes
// 32..126 come back for ASCII; for the rest the glyph table is searched
// (first the bytes 128..255, then the control-code glyphs 1..31 and 127).
int cp437_from_unicode(char32_t code_point);
// For a terminal without Unicode: the letter of the terminal's alternate
// (line-drawing) character set that shows this byte's glyph, or 0 if none.
char cp437_acs_letter(std::uint8_t byte);
// For a terminal without Unicode or line drawing: a printable ASCII stand-in.
char cp437_ascii_fallback(std::uint8_t byte);
