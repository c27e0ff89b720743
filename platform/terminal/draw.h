// The screen painter: works out the bytes that bring the terminal from what
// it shows to what video memory holds, sending only cells that changed, with
// the cheapest cursor motion and the fewest colour changes. It keeps a shadow
// of the terminal's cells, its cursor and its pen between refreshes. Pure:
// it writes into a string and never touches the terminal itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminfo.h"

// How PC attributes are shown.
enum class PaintColour : std::uint8_t {
    colours16,   // bright foregrounds as colours 8..15
    colours8,    // bright foregrounds as bold plus the base colour
    monochrome,  // video mode 7: bold, reverse and blink, no colours
};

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

// PC colour numbers (blue 1, red 4) to ANSI's (red 1, blue 4).
int paint_ansi_colour(int pc_colour);
// The pen that shows a PC attribute; attributes the terminal lacks are left out.
TerminalPen paint_pen_for(std::uint8_t attribute, PaintColour colour, const TerminalCaps& caps);
// Colours when the terminal has them and the video mode is not monochrome.
PaintColour paint_colour_for(const TerminalCaps& caps, std::uint8_t video_mode);

// What a byte of video memory looks like on the terminal. The bytes never
// hold a control code or anything that starts an escape sequence.
struct Glyph {
    std::string bytes;
    bool alternate = false;  // sent inside the alternate character set
};
using GlyphTable = std::array<Glyph, 256>;
enum class GlyphSet : std::uint8_t { utf8, line_drawing, ascii };
GlyphTable paint_glyph_table(const TerminalCaps& caps, GlyphSet set);

// The first row (or column) of the PC screen that a view of view_size rows
// shows: the top (or left) edge whenever the cursor fits there, otherwise
// moved from origin as little as possible so that the cursor is inside.
int paint_follow(int origin, int view_size, int screen_size, int cursor);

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

// The bytes that take the terminal's pen from what state says to `to`.
std::string paint_pen_change(const TerminalCaps& caps, TerminalState& state, const TerminalPen& to);
// The cheapest bytes that move the cursor to (row, column) of the terminal
// from where state says it is; state then knows it exactly.
std::string paint_cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column);

struct ShownCell {
    VideoCell cell;
    bool known;
};

struct Painter {
    const TerminalCaps* caps = nullptr;
    const GlyphTable* glyphs = nullptr;
    PaintColour colour = PaintColour::colours16;
    int terminal_rows = SCREEN_ROWS;
    int terminal_columns = SCREEN_COLUMNS;
    bool margins_off = false;  // rmam is in effect
    // The part of the PC screen on the terminal: at its top-left corner,
    // view_rows x view_columns, starting at PC row top and column left.
    int top = 0;
    int left = 0;
    int view_rows = SCREEN_ROWS;
    int view_columns = SCREEN_COLUMNS;
    TerminalState state;
    ShownCell shown[SCREEN_ROWS][SCREEN_COLUMNS];
    // The view's part of video memory as the last paint left it behind: a
    // row that is the same again has nothing new, and is not looked at.
    VideoCell painted[SCREEN_ROWS][SCREEN_COLUMNS];
    bool painted_valid = false;
    int painted_top = 0;
    int painted_left = 0;
    // Which reset this is, counted over all painters: it keys the cache of
    // formatted motions and colours. 0 until the first reset.
    std::uint32_t serial = 0;
};

// Sets the terminal's size and forgets what it shows and where its cursor is.
void painter_reset(Painter& painter, int terminal_rows, int terminal_columns);
// The same, and appends the bytes that clear the terminal. Where the clear
// leaves blanks that look like the PC's (a terminal that clears in the
// current background, or no colours at all) the painter counts on them.
void painter_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out);
// Moves the view so that the PC cursor is inside it.
void painter_follow_cursor(Painter& painter, const VideoMemory& memory);
// Appends what brings the terminal up to date with memory: changed cells,
// then the cursor to the PC cursor.
void painter_paint(Painter& painter, const VideoMemory& memory, std::string& out);
