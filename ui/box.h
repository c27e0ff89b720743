// Framed boxes in the block and line-drawing characters of code page 437,
// and repeat_char. A box takes four cursor moves and four writes whatever
// its size: the sides carry their own cursor movement down the screen.
#pragma once

#include <cstdint>
#include <iterator>

#include "ui/counted_string.h"

using FrameStyle = std::int8_t;

// The eight characters of each style: the corners and edges in the order
// top left, top, top right, left, right, bottom left, bottom, bottom right.
inline constexpr CountedString<8> FRAME_STYLES[] = {
    "\x20\x20\x20\x20\x20\x20\x20\x20",  // spaces
    "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9",  // single line
    "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC",  // double line
    "\xD5\xCD\xB8\xB3\xB3\xD4\xCD\xBE",  // double across, single down
    "\xCC\xCD\xBB\xBA\xBA\xC8\xCD\xBC",  // double line, a tee at the top left
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",  // full block
    "\xDB\xDF\xDB\xDB\xDB\xDB\xDC\xDB",  // full block sides, half block edges
    "\xDE\xDF\xDD\xDE\xDD\xDE\xDC\xDD",  // half blocks all round
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0",  // light shade
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1",  // medium shade
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2",  // dark shade
};
inline constexpr int FRAME_STYLE_COUNT = static_cast<int>(std::size(FRAME_STYLES));

constexpr bool frame_styles_whole() {
    for (const CountedString<8>& style : FRAME_STYLES)
        if (style.length() != style.capacity()) return false;
    return true;
}
static_assert(frame_styles_whole(), "a frame style short of its eight characters");

// The most side rows a box can have: the side template holds no more.
inline constexpr int BOX_MAX_SIDE_ROWS = 26;

CountedString<255> repeat_char(std::uint8_t ch, std::uint8_t n);
// A side that steps down the screen by itself: rows groups of the side
// character, a backspace and a line feed (0..BOX_MAX_SIDE_ROWS rows).
CountedString<80> box_side(std::uint8_t side_char, int rows);
// Draws nothing unless the style is 0..10, x2 - x1 is 1..80 and y2 - y1 is
// 0..27, and the frame, columns x1..x2-1 and rows y1..y2, is on the screen.
void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, FrameStyle style);
