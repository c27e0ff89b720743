// The line editor: shows, or edits, one labelled text field on one row; an
// edit runs its own key loop until an exit key, rewriting on each key only
// what it changed.
#pragma once

#include <cstdint>

#include "ui/counted_string.h"
#include "ui/key_codes.h"

enum class FieldMode : std::uint8_t { show = 0, edit = 1 };

// The keys that end an edit and are handed back to the caller.
bool edit_line_exit_key(KeyCode key);

// Which characters beyond ASCII a field takes when they come as text: only
// those its allowed characters name (ascii, the PC's way), or besides them
// every character of code page 437 from 128 to 254 (cp437), so that a
// translator can type the letters of a language. Keys are the same in both.
enum class TypingMode : std::uint8_t { ascii, cp437 };
extern TypingMode typing_mode;
// The mode a KELMOR_TYPING value names: unset, empty or "ascii", or "cp437".
// False for any other value, which leaves mode as it was.
bool typing_mode_from(const char* value, TypingMode& mode);

// In edit mode, exit_key holds the code of the digit zero, which no exit key
// has, until the key that ends the edit.
void edit_line(FieldMode mode, std::int16_t column, std::int16_t row, CountedString<255> label,
               CountedString<255>& text, std::int16_t capacity, KeyCode& exit_key,
               CountedString<255> allowed);
