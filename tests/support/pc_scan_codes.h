// The IBM PC keyboard's scan codes of the keys the tests press, written out
// from the PC's own tables rather than taken from the program's key table
// (platform/keys/pc_keys.h), so that a wrong row there fails every test of
// keys, in-process and end to end.
#pragma once

#include <cstdint>

namespace pc {
inline constexpr std::uint8_t ESC = 1;
inline constexpr std::uint8_t BACKSPACE = 14;
inline constexpr std::uint8_t TAB = 15;
inline constexpr std::uint8_t ENTER = 28;
inline constexpr std::uint8_t F1 = 59;
inline constexpr std::uint8_t F2 = 60;
inline constexpr std::uint8_t F3 = 61;
inline constexpr std::uint8_t F4 = 62;
inline constexpr std::uint8_t F5 = 63;
inline constexpr std::uint8_t F6 = 64;
inline constexpr std::uint8_t F7 = 65;
inline constexpr std::uint8_t F8 = 66;
inline constexpr std::uint8_t F9 = 67;
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t HOME = 71;
inline constexpr std::uint8_t UP = 72;
inline constexpr std::uint8_t PGUP = 73;
inline constexpr std::uint8_t LEFT = 75;
inline constexpr std::uint8_t RIGHT = 77;
inline constexpr std::uint8_t END = 79;
inline constexpr std::uint8_t DOWN = 80;
inline constexpr std::uint8_t PGDN = 81;
inline constexpr std::uint8_t INS = 82;
inline constexpr std::uint8_t DEL = 83;
inline constexpr std::uint8_t SHIFT_F1 = 84;
inline constexpr std::uint8_t CTRL_F1 = 94;
inline constexpr std::uint8_t ALT_F1 = 104;
inline constexpr std::uint8_t CTRL_LEFT = 115;
inline constexpr std::uint8_t CTRL_RIGHT = 116;
inline constexpr std::uint8_t CTRL_END = 117;
inline constexpr std::uint8_t CTRL_PGDN = 118;
inline constexpr std::uint8_t CTRL_HOME = 119;
inline constexpr std::uint8_t CTRL_PGUP = 132;
inline constexpr std::uint8_t CTRL_UP = 141;
inline constexpr std::uint8_t CTRL_DOWN = 145;
}  // namespace pc
