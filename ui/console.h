// The PC text console: the cursor, the current attribute, clearing, writing
// text with its control characters, reading keys in two steps, and
// Ctrl-Break. Direct video writes cells of video memory; BIOS output goes
// through INT 10h. Columns 1..80 and rows 1..25, counted from the top-left
// corner.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/counted_string.h"

extern std::uint8_t current_attribute;
extern bool direct_video;

void console_init();
void console_goto(int column, int row);
void console_clear();
void console_clear_eol();
void console_set_foreground(int colour);
void console_set_background(int colour);
void console_dim();
void console_bright();

// Width minus length blanks first, then the text in current_attribute. BEL
// beeps, BS, LF and CR move the cursor; every other byte shows its glyph.
void console_write(std::string_view text, int width = 0);
template <int N>
void console_write(const CountedString<N>& text, int width = 0) {
    console_write(text.view(), width);
}
// The text's bytes as glyphs, control codes included, at the cursor: how a
// record's own bytes are shown, so that none of them moves the cursor or beeps.
void console_write_glyphs(std::string_view text);
void console_write_int(std::int32_t value, int width = 0);
void console_newline();
std::uint8_t console_read_key();
// The scan code that came with the keystroke console_read_key read last (what
// INT 16h function 00h returns beside the character); 0 for a character
// typed by its number.
std::uint8_t console_last_scan_code();
// Runs when a Break ends the program, after "^C": gives the exit code, or 0
// for the Break's own. The editing run installs one while it saves, so that
// edits not yet written are kept; nullptr takes it away.
using BreakHandler = int (*)();
void console_set_break_handler(BreakHandler handler);
