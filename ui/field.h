// Fixed-width fields inside records: runs of bytes filled up with blanks,
// shown and edited in place through the line editor.
#pragma once

#include <cstdint>

#include "ui/counted_string.h"
#include "ui/key_codes.h"
#include "ui/line_editor.h"

extern const CountedString<95> PRINTABLE_CHARS;

CountedString<80> pad_string(CountedString<255> text, std::int16_t width);
// width 0..255 bytes at field; every one of them is written back, the text
// followed by blanks.
void edit_field(FieldMode mode, std::int16_t column, std::int16_t row, CountedString<255> label,
                std::uint8_t* field, std::int16_t width, KeyCode& exit_key);
// Writes the text typed so far into the field being edited, as the end of
// its edit would: for a program that must end in the middle of an edit (a
// rescue of unsaved edits) without losing what was typed. Nothing happens
// when no field is being edited.
void edit_field_write_back_in_progress();
