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

inline constexpr std::uint8_t CHAR_BEL = 7;
inline constexpr std::uint8_t CHAR_BS = 8;
inline constexpr std::uint8_t CHAR_LF = 10;
inline constexpr std::uint8_t CHAR_CR = 13;
inline constexpr std::uint8_t CHAR_BLANK = 32;
// The printable ASCII characters, blank to tilde, and DEL after them: the
// bounds every layer counts text by.
inline constexpr std::uint8_t CHAR_FIRST_PRINTABLE = CHAR_BLANK;
inline constexpr std::uint8_t CHAR_LAST_PRINTABLE = 126;
inline constexpr std::uint8_t CHAR_DEL = 127;
// The first character beyond ASCII: the PC's own letters, lines and symbols.
inline constexpr std::uint8_t CHAR_FIRST_HIGH = 128;
