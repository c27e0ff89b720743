// What a terminal shows for a CP437 byte of video memory: its Unicode glyph
// in a UTF-8 locale; otherwise the terminal's line-drawing character where
// its terminfo entry has one, or the ASCII stand-in.
#pragma once

#include <cstdint>
#include <string>

char32_t expected_terminal_glyph(const std::string& term, bool utf8, std::uint8_t byte);
