// What a painter keeps from one paint to the next: the terminal it paints
// on and the part of the PC screen it shows there, a shadow of the
// terminal's cells, its cursor and its pen, and the view's part of video
// memory as the last paint left it. draw.h paints with it.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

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
    // The pens of the 256 attributes for caps and colour.
    PenTable pens;
};
