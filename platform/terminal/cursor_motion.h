// Cursor motion: the cheapest bytes that take the terminal's cursor from
// where it is to a cell, weighed among absolute places, counts and steps.
#pragma once

#include <string>

#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

// Where the terminal may garble a motion (or a scroll) made with attributes
// on (no msgr), the sgr0 that takes them off first, and state knows its pen
// as the terminal's own then; empty where the pen may stay.
std::string cursor_attributes_off(const TerminalCaps& caps, TerminalState& state);
// The cheapest bytes that move the cursor to (row, column) of the terminal
// from where state says it is; state then knows it exactly.
std::string cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column);
