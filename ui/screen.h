// Screen set-up and the output primitives shared by boxes, the line editor
// and the editing screen.
#pragma once

#include <cstdint>

struct ColourScheme {
    std::int16_t label_attr;
    std::int16_t edit_attr;
    std::int16_t display_attr;
};

inline constexpr ColourScheme COLOUR_SCHEME = {0x0F, 0xCF, 0x0F};
inline constexpr ColourScheme MONOCHROME_SCHEME = {0x0F, 0xF0, 0x0F};

extern ColourScheme colour_scheme;

void init_screen();
void beep();
void apply_attribute(std::int16_t attr);
