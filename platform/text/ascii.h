// The ASCII characters that text is counted and controlled by: the control
// characters the console acts on, and the bounds of printable text.
#pragma once

#include <cstdint>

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
