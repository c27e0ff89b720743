// The IBM PC keyboard's scan codes of the keys the tests press, and the key
// codes the console's two-step read makes of them, written out from the PC's
// own tables rather than taken from the program's key table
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
inline constexpr std::uint8_t ALT_I = 23;
inline constexpr std::uint8_t ALT_S = 31;
inline constexpr std::uint8_t ALT_D = 32;
}  // namespace pc

// The key code of a key press: the character, or for an extended key (a 0
// and its scan code) the scan code + 142, mod 256.
namespace pc_code {
constexpr std::uint8_t extended(std::uint8_t scan_code) {
    return static_cast<std::uint8_t>((scan_code + 142) % 256);
}
inline constexpr std::uint8_t BACKSPACE = 8;
inline constexpr std::uint8_t TAB = 9;
inline constexpr std::uint8_t ENTER = 13;
inline constexpr std::uint8_t ESC = 27;
inline constexpr std::uint8_t CTRL_C = 3;
inline constexpr std::uint8_t CTRL_D = 4;
inline constexpr std::uint8_t CTRL_E = 5;
inline constexpr std::uint8_t CTRL_R = 18;
inline constexpr std::uint8_t BACKTAB = extended(pc::TAB);
inline constexpr std::uint8_t F1 = extended(pc::F1);
inline constexpr std::uint8_t F2 = extended(pc::F2);
inline constexpr std::uint8_t F3 = extended(pc::F3);
inline constexpr std::uint8_t F4 = extended(pc::F4);
inline constexpr std::uint8_t F5 = extended(pc::F5);
inline constexpr std::uint8_t F6 = extended(pc::F6);
inline constexpr std::uint8_t F7 = extended(pc::F7);
inline constexpr std::uint8_t F8 = extended(pc::F8);
inline constexpr std::uint8_t F9 = extended(pc::F9);
inline constexpr std::uint8_t F10 = extended(pc::F10);
inline constexpr std::uint8_t HOME = extended(pc::HOME);
inline constexpr std::uint8_t UP = extended(pc::UP);
inline constexpr std::uint8_t PGUP = extended(pc::PGUP);
inline constexpr std::uint8_t LEFT = extended(pc::LEFT);
inline constexpr std::uint8_t RIGHT = extended(pc::RIGHT);
inline constexpr std::uint8_t END = extended(pc::END);
inline constexpr std::uint8_t DOWN = extended(pc::DOWN);
inline constexpr std::uint8_t PGDN = extended(pc::PGDN);
inline constexpr std::uint8_t INS = extended(pc::INS);
inline constexpr std::uint8_t DEL = extended(pc::DEL);
inline constexpr std::uint8_t ALT_I = extended(pc::ALT_I);
inline constexpr std::uint8_t ALT_S = extended(pc::ALT_S);
inline constexpr std::uint8_t ALT_D = extended(pc::ALT_D);
}  // namespace pc_code
