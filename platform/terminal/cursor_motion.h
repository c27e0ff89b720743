// Cursor motion: the cheapest bytes that take the terminal's cursor from
// where it is to a cell, weighed among absolute places, counts and steps.
#pragma once

#include <string>

#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

// The cheapest bytes that move the cursor to (row, column) of the terminal
// from where state says it is; state then knows it exactly.
std::string cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column);
