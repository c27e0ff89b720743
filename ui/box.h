// Framed boxes in the block and line-drawing characters of code page 437,
// and repeat_char.
#pragma once

#include <cstdint>

#include "ui/counted_string.h"

using FrameStyle = std::int8_t;

inline constexpr int FRAME_STYLE_COUNT = 11;
extern const CountedString<8> FRAME_STYLES[FRAME_STYLE_COUNT];

CountedString<255> repeat_char(std::uint8_t ch, std::uint8_t n);
void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, FrameStyle style);
