// The console device: shows the emulated video memory on the user's terminal
// and feeds the keystroke queue from it. The console is the controlling
// terminal (/dev/tty); without one, text goes to standard output.
//
// Two phases: until the program first clears the screen or places the
// cursor (line phase) text appears in the terminal's normal flow; from then
// on (screen phase) the terminal shows the 80x25 video memory at its top-left
// corner, updated cell by cell.
#pragma once

#include <cstdint>
#include <string_view>

// Opens the console: the controlling terminal in raw mode, its terminfo entry,
// the keyboard feeder and the signal handling. Without a terminal the console
// is standard output. Called once, first of all start-up.
void terminal_open();

bool terminal_present();             // the console is a real terminal
bool terminal_can_address();         // it can show the editing screen (cursor addressing)
std::uint8_t terminal_video_mode();  // 3 colour, 7 monochrome (NO_COLOR, few colours)

// The console was written to: in line phase the CP437 bytes go out in the
// terminal's flow (CR, LF and BS as themselves, every other byte as its glyph;
// BEL is never among them); in screen phase the change is shown at the next
// terminal_refresh.
void terminal_text_written(std::string_view cp437_bytes);
// The screen was cleared or the cursor placed: the screen phase begins.
void terminal_screen_touched();
bool terminal_in_screen_phase();
// Brings the terminal up to date with video memory (screen phase); cheap
// when nothing changed. Called wherever the program waits: before every key
// read, in a pause, and on the way out.
void terminal_refresh();
void terminal_beep();

// Puts the terminal back as it was found: modes, colours, cursor visibility;
// the shell's prompt follows on the line after the PC cursor. Safe to call
// more than once and from a signal handler.
void terminal_restore();
