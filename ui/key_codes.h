// Key codes: one byte for every key press. A key the console delivers as a
// character has its code; a key delivered as 0 and a scan code has
// (scan code + 142) mod 256.
#pragma once

#include <cstdint>

#include "platform/keys/pc_keys.h"

using KeyCode = std::uint8_t;

// From the key table (pc_keys.h), which ties each code to its scan code.
inline constexpr KeyCode KEY_CTRL_C = pc_ctrl_key_code('C');
inline constexpr KeyCode KEY_CTRL_D = pc_ctrl_key_code('D');
inline constexpr KeyCode KEY_CTRL_E = pc_ctrl_key_code('E');
inline constexpr KeyCode KEY_BACKSPACE = pc_key("Backspace").key_code;
inline constexpr KeyCode KEY_TAB = pc_key("Tab").key_code;
inline constexpr KeyCode KEY_ENTER = pc_key("Enter").key_code;
inline constexpr KeyCode KEY_CTRL_R = pc_ctrl_key_code('R');
inline constexpr KeyCode KEY_ESC = pc_key("Esc").key_code;
inline constexpr KeyCode KEY_BACKTAB = pc_key("Shift-Tab").key_code;
inline constexpr KeyCode KEY_ALT_I = pc_alt_key_code('i');
inline constexpr KeyCode KEY_ALT_S = pc_alt_key_code('s');
inline constexpr KeyCode KEY_ALT_D = pc_alt_key_code('d');
inline constexpr KeyCode KEY_F1 = pc_key("F1").key_code;
inline constexpr KeyCode KEY_F2 = pc_key("F2").key_code;
inline constexpr KeyCode KEY_F3 = pc_key("F3").key_code;
inline constexpr KeyCode KEY_F4 = pc_key("F4").key_code;
inline constexpr KeyCode KEY_F5 = pc_key("F5").key_code;
inline constexpr KeyCode KEY_F6 = pc_key("F6").key_code;
inline constexpr KeyCode KEY_F7 = pc_key("F7").key_code;
inline constexpr KeyCode KEY_F8 = pc_key("F8").key_code;
inline constexpr KeyCode KEY_F9 = pc_key("F9").key_code;
inline constexpr KeyCode KEY_F10 = pc_key("F10").key_code;
inline constexpr KeyCode KEY_HOME = pc_key("Home").key_code;
inline constexpr KeyCode KEY_UP = pc_key("Up").key_code;
inline constexpr KeyCode KEY_PGUP = pc_key("Page Up").key_code;
inline constexpr KeyCode KEY_LEFT = pc_key("Left").key_code;
inline constexpr KeyCode KEY_RIGHT = pc_key("Right").key_code;
inline constexpr KeyCode KEY_END = pc_key("End").key_code;
inline constexpr KeyCode KEY_DOWN = pc_key("Down").key_code;
inline constexpr KeyCode KEY_PGDN = pc_key("Page Down").key_code;
inline constexpr KeyCode KEY_INS = pc_key("Ins").key_code;
inline constexpr KeyCode KEY_DEL = pc_key("Del").key_code;

// One key press as the line editor reads it. A character beyond ASCII
// (128..255) that the console hands over as a character came as text, typed
// or pasted: it shares its code with an extended key (225 is Del's, 201 F1's)
// and is never that key. So is a control code that comes with scan code 0,
// typed by its number (a pasted "←" is 27, and no Esc). A key that comes as 0
// and a scan code is never text, whatever code its scan code gives.
struct KeyPress {
    KeyCode code;
    bool text;
};

KeyPress get_key();
