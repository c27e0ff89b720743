// The fixed numbers of the emulated PC: text screen size, video modes and the
// bits of a text attribute. Every layer takes these from here.
#pragma once

#include <cstdint>

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

inline constexpr std::uint8_t VIDEO_MODE_COLOUR = 3;  // 80x25 colour text
inline constexpr std::uint8_t VIDEO_MODE_MONO = 7;    // 80x25 monochrome text

inline constexpr std::uint8_t ATTR_FOREGROUND_MASK = 0x0F;
inline constexpr std::uint8_t ATTR_INTENSITY = 0x08;
inline constexpr std::uint8_t ATTR_BACKGROUND_MASK = 0x70;
inline constexpr std::uint8_t ATTR_BLINK = 0x80;
inline constexpr std::uint8_t ATTR_DEFAULT = 0x07;  // light grey on black, as DOS leaves it
