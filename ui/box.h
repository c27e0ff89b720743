// Framed boxes in the block and line-drawing characters of code page 437,
// and repeat_char. A box takes four cursor moves and four writes whatever
// its size: the sides carry their own cursor movement down the screen.
#pragma once

#include <cstdint>

#include "ui/counted_string.h"

using FrameStyle = std::int8_t;

inline constexpr int FRAME_STYLE_COUNT = 11;
extern const CountedString<8> FRAME_STYLES[FRAME_STYLE_COUNT];

// The most side rows a box can have: the side template holds no more.
inline constexpr int BOX_MAX_SIDE_ROWS = 26;

CountedString<255> repeat_char(std::uint8_t ch, std::uint8_t n);
// A side that steps down the screen by itself: rows groups of the side
// character, a backspace and a line feed (0..BOX_MAX_SIDE_ROWS rows).
CountedString<80> box_side(std::uint8_t side_char, int rows);
// Draws nothing unless the style is 0..10, x2 - x1 is 1..80 and y2 - y1 is
// 0..27, and the frame, columns x1..x2-1 and rows y1..y2, is on the screen.
void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, FrameStyle style);
