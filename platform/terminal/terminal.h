// The console device: shows the emulated video memory on the user's terminal
// and feeds the keystroke queue from it. The console is the controlling
// terminal (/dev/tty), kept in raw mode; without one, text goes to standard
// output.
//
// Two phases: until the program first clears the screen or places the
// cursor (line phase) text appears in the terminal's normal flow; from then
// on (screen phase) the terminal shows the 80x25 video memory at its top-left
// corner, updated cell by cell by the painter. Every way out puts the
// terminal back, from a signal handler too.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/text/ascii.h"

// Opens the console: the controlling terminal in raw mode, its terminfo entry
// and the signal handling, with the crash hook that puts the terminal back.
// Without a terminal the console is standard output. Called once, first of
// all start-up (by wait_open).
void terminal_open();

bool terminal_can_address();         // it can show the editing screen (cursor addressing)
std::uint8_t terminal_video_mode();  // 3 colour, 7 monochrome (NO_COLOR, few colours)

// The console was written to: in line phase the CP437 bytes go out in the
// terminal's flow (CR, LF and BS as themselves, every other byte as its glyph;
// BEL is never among them); in screen phase the change is shown at the next
// terminal_refresh.
void terminal_text_written(std::string_view cp437_bytes);
// Without a terminal: some of that text could not be written to standard
// output (a full disk, a pipe nobody reads).
bool terminal_output_failed();
// The screen was cleared or the cursor placed: the screen phase begins.
void terminal_screen_touched();
bool terminal_in_screen_phase();
// Whether the terminal shows the PC rows first_row..last_row (0-based), their
// first columns columns whole, when the cursor is where it is now: always
// in line phase, where the terminal wraps the text itself; in screen phase
// when the terminal is wide enough and the view that follows the cursor
// holds those rows.
bool terminal_shows_whole(int first_row, int last_row, int columns);
// Brings the terminal up to date with video memory (screen phase); cheap
// when nothing changed. Called by the wait alone: before every key read, in
// a pause, after a stop or a resize, and on the way out.
void terminal_refresh();
void terminal_beep();

// A terminal double for tests and fuzz targets that run the console and the
// editor without a terminal: while one is installed, terminal_open opens
// nothing and installs no signal handling, nothing is written to a terminal
// or to standard output, the editing screen may start (nobody looks at it),
// and every beep is counted. Its keys, if any, come from keys_fd, as a
// terminal's bytes would (a pipe the test writes into). nullptr puts the
// real terminal back.
struct TerminalDouble {
    int bells = 0;
    int keys_fd = -1;
};
void terminal_set_double(TerminalDouble* terminal_double);

// Puts the terminal back as it was found: modes, colours, cursor visibility;
// the shell's prompt follows on the line after the PC cursor. Safe to call
// more than once and from a signal handler.
void terminal_restore();

// Before the process stops: the terminal as it was found.
void terminal_suspend();
// After it continues: raw mode again; the next refresh redraws the screen whole.
void terminal_resume();
// The terminal's size changed: the next refresh redraws the screen whole.
void terminal_resized();

// The keyboard side of the terminal, for the wait: the descriptor its keys
// arrive on (-1 when there is no terminal to read), the key strings of its
// terminfo entry, what its Backspace key sends and the character set of
// what is typed.
struct TerminalKeyboard {
    int fd = -1;
    std::vector<KeySequence> key_strings;
    std::uint8_t backspace_byte = CHAR_DEL;
    KeyInputEncoding encoding = KeyInputEncoding::ascii;
    const char* codeset = nullptr;  // the locale's character set, as the C library names it
};
TerminalKeyboard terminal_keyboard();
