// What the process and the keyboard feeder need of the console device beyond
// its public face (terminal.h): stopping and continuing, resizing, and the
// keyboard side of the terminal.
#pragma once

#include "platform/keys/key_decoder.h"

// Before the process stops: the terminal as it was found.
void terminal_suspend();
// After it continues: raw mode again and the screen redrawn whole.
void terminal_resume();
// The terminal's size changed: the screen is redrawn at once.
void terminal_resized();

// The keyboard side (terminal_input.cpp): decodes what arrives on fd with the
// terminal's key strings (when its terminfo entry was loaded) and installs
// the keyboard feeder.
void terminal_input_open(int fd, bool terminfo_loaded, KeyInputEncoding encoding);
// The keyboard feeder: waits for input or a signal and fills the keystroke
// queue; false when the wait ends with Ctrl-Break.
bool terminal_feed_keys();
