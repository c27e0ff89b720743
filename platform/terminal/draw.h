// Drawing: works out the bytes that bring the terminal from what it shows to
// what video memory holds, sending only cells that changed, with the
// cheapest cursor motion and the fewest pen changes. A Painter keeps a
// shadow of the terminal's cells, its cursor and its pen between refreshes.
// Pure: it writes into a string and never touches the terminal itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

// The first row (or column) of the PC screen that a view of view_size rows
// shows: the top (or left) edge whenever the cursor fits there, otherwise
// moved from origin as little as possible so that the cursor is inside.
int draw_follow(int origin, int view_size, int screen_size, int cursor);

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
void draw_reset(Painter& painter, int terminal_rows, int terminal_columns);
// The same, and appends the bytes that clear the terminal. Where the clear
// leaves blanks that look like the PC's (a terminal that clears in the
// current background, or no colours at all) the painter counts on them.
void draw_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out);
// Moves the view so that the PC cursor is inside it.
void draw_follow_cursor(Painter& painter, const VideoMemory& memory);
// Appends what brings the terminal up to date with memory: changed cells,
// then the cursor to the PC cursor.
void draw_update(Painter& painter, const VideoMemory& memory, std::string& out);
