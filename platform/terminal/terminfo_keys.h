// The key strings of the current terminal, read from its terminfo entry, as
// the key decoder wants them. Call after setupterm() has loaded the entry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keys/key_decoder.h"

// The strings of the arrows, Home, End, Page Up/Down, Ins, Del, F1..F10 and
// Shift-Tab that the entry defines, each with its PC keystroke. Keys the
// entry lacks, and strings the decoder could not tell from text or from the
// control keys (a single byte other than Esc), are left out.
std::vector<KeySequence> terminfo_key_sequences();
// What the terminal's Backspace key sends (kbs): 0x7F on most terminals,
// 0x08 on some; 0x7F when the entry says nothing usable.
std::uint8_t terminfo_backspace_byte();
