// What the painter knows of the terminal between two of its writes: where
// the cursor is, the pen it draws with, and whether the alternate character
// set is on. Cursor motion and pen changes both keep it up to date.
#pragma once

#include <cstdint>

// The terminal's drawing state: its colour numbers are ANSI's, -1 being the
// terminal's own colour (as sgr0 leaves it).
struct TerminalPen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const TerminalPen&) const = default;
};

// Where the terminal's cursor is, as far as we know.
enum class CursorKnown : std::uint8_t {
    nothing,
    row_only,  // after the last column: parked there or waiting to wrap
    exactly,
};
enum class AcsMode : std::uint8_t { off, on, unknown };

struct TerminalState {
    int row = 0;
    int column = 0;
    CursorKnown known = CursorKnown::nothing;
    TerminalPen pen;
    bool pen_known = false;
    AcsMode acs = AcsMode::unknown;
};
