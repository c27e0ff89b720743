// The line editor: shows, or edits, one labelled text field on one row.
#pragma once

#include <cstdint>

#include "ui/counted_string.h"
#include "ui/keys.h"

enum class FieldMode : std::uint8_t { show = 0, edit = 1 };

// Holds the exit key while editing goes on; no exit key has this code.
inline constexpr KeyCode EDITING_GOES_ON = 48;

// The keys that end an edit and are handed back to the caller.
bool edit_line_exit_key(KeyCode key);

void edit_line(FieldMode mode, std::int16_t column, std::int16_t row, CountedString<255> label,
               CountedString<255>& text, std::int16_t capacity, KeyCode& exit_key,
               CountedString<255> allowed);
