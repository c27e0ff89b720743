// Key codes: one byte for every key press. A key the console delivers as a
// character has its code; a key delivered as 0 and a scan code has
// (scan code + 142) mod 256.
#pragma once

#include <cstdint>

using KeyCode = std::uint8_t;

inline constexpr int EXTENDED_KEY_OFFSET = 142;

inline constexpr KeyCode KEY_CTRL_C = 3;
inline constexpr KeyCode KEY_CTRL_D = 4;
inline constexpr KeyCode KEY_CTRL_E = 5;
inline constexpr KeyCode KEY_BACKSPACE = 8;
inline constexpr KeyCode KEY_TAB = 9;
inline constexpr KeyCode KEY_ENTER = 13;
inline constexpr KeyCode KEY_CTRL_R = 18;
inline constexpr KeyCode KEY_ESC = 27;
inline constexpr KeyCode KEY_BACKTAB = 157;
inline constexpr KeyCode KEY_ALT_I = 165;
inline constexpr KeyCode KEY_ALT_S = 173;
inline constexpr KeyCode KEY_ALT_D = 174;
inline constexpr KeyCode KEY_F1 = 201;
inline constexpr KeyCode KEY_F2 = 202;
inline constexpr KeyCode KEY_F3 = 203;
inline constexpr KeyCode KEY_F4 = 204;
inline constexpr KeyCode KEY_F5 = 205;
inline constexpr KeyCode KEY_F6 = 206;
inline constexpr KeyCode KEY_F7 = 207;
inline constexpr KeyCode KEY_F8 = 208;
inline constexpr KeyCode KEY_F9 = 209;
inline constexpr KeyCode KEY_F10 = 210;
inline constexpr KeyCode KEY_HOME = 213;
inline constexpr KeyCode KEY_UP = 214;
inline constexpr KeyCode KEY_PGUP = 215;
inline constexpr KeyCode KEY_LEFT = 217;
inline constexpr KeyCode KEY_RIGHT = 219;
inline constexpr KeyCode KEY_END = 221;
inline constexpr KeyCode KEY_DOWN = 222;
inline constexpr KeyCode KEY_PGDN = 223;
inline constexpr KeyCode KEY_INS = 224;
inline constexpr KeyCode KEY_DEL = 225;

KeyCode get_key();
