// The painter's front: its view and resets, and each update as one paint
// (draw_paint.h): the rows that moved scrolled, a blank rest erased, then
// the changed cells in their order.
#include "platform/terminal/draw.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/terminal/cap_cache.h"
#include "platform/terminal/cursor_motion.h"
#include "platform/terminal/draw_paint.h"
#include "platform/text/ascii.h"

namespace {

// Which reset a painter is in, counted over all painters.
std::uint32_t last_serial = 0;

}  // namespace

int draw_follow(int origin, int view_size, int screen_size, int cursor) {
    // The top-left corner is where the title and the first fields are: go
    // back there whenever the cursor fits in it.
    if (cursor < view_size) return 0;
    int last_origin = std::max(0, screen_size - view_size);
    origin = std::clamp(origin, 0, last_origin);
    if (cursor < origin) {
        origin = cursor;
    } else if (cursor >= origin + view_size) {
        origin = cursor - view_size + 1;
    }
    return std::clamp(origin, 0, last_origin);
}

void draw_reset(Painter& painter, int terminal_rows, int terminal_columns) {
    painter.terminal_rows = std::max(1, terminal_rows);
    painter.terminal_columns = std::max(1, terminal_columns);
    painter.view_rows = std::min(painter.terminal_rows, SCREEN_ROWS);
    painter.view_columns = std::min(painter.terminal_columns, SCREEN_COLUMNS);
    painter.top = std::clamp(painter.top, 0, SCREEN_ROWS - painter.view_rows);
    painter.left = std::clamp(painter.left, 0, SCREEN_COLUMNS - painter.view_columns);
    for (auto& row : painter.shown)
        for (auto& cell : row)
            cell = {{CHAR_BLANK, ATTR_DEFAULT}, false};
    painter.state = TerminalState{};
    painter.painted_valid = false;
    painter.serial = ++last_serial;
}

void draw_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    draw_reset(painter, terminal_rows, terminal_columns);
    if (caps.clear.empty()) return;
    bool blanks_look_right = painter.colour == PaintColour::monochrome || caps.bce;
    TerminalPen clearing;
    if (blanks_look_right) {
        clearing.background = pen_for(ATTR_DEFAULT, painter.colour, caps).background;
    }
    out += pen_change(caps, painter.state, clearing);
    // From here on the painter knows which character set is in use.
    if (painter.state.acs == AcsMode::unknown && !caps.rmacs.empty()) {
        out += caps.rmacs;
        painter.state.acs = AcsMode::off;
    }
    out += caps.clear;
    painter.state.row = 0;
    painter.state.column = 0;
    painter.state.known = CursorKnown::exactly;
    if (!blanks_look_right) return;
    for (auto& row : painter.shown)
        for (auto& cell : row)
            cell = {{CHAR_BLANK, ATTR_DEFAULT}, true};
}

void draw_follow_cursor(Painter& painter, const VideoMemory& memory) {
    painter.top = draw_follow(painter.top, painter.view_rows, SCREEN_ROWS, memory.cursor_row);
    painter.left =
        draw_follow(painter.left, painter.view_columns, SCREEN_COLUMNS, memory.cursor_column);
}

void draw_update(Painter& painter, const VideoMemory& memory, std::string& out) {
    cap_cache_begin(*painter.caps, painter.serial);
    Paint paint;
    paint.painter = &painter;
    paint.pens = pen_table(painter.pens, painter.colour, *painter.caps);
    paint.memory = &memory;
    paint.rows_comparable = painter.painted_valid && painter.painted_top == painter.top &&
                            painter.painted_left == painter.left;
    paint.shorten_runs = can_shorten_runs(*painter.caps);
    auto row_bytes = static_cast<std::size_t>(painter.view_columns) * sizeof(VideoCell);
    int changed_rows = 0;
    for (int row = 0; row < painter.view_rows; ++row) {
        paint.changed[row] =
            !paint.rows_comparable ||
            std::memcmp(view_row(paint, row), painter.painted[row], row_bytes) != 0;
        changed_rows += paint.changed[row] ? 1 : 0;
    }

    std::string by_rows;
    scroll_moved_rows(paint, changed_rows, by_rows);
    erase_blank_rest(paint, by_rows);
    paint_in_order(paint, by_rows);
    out += by_rows;

    for (int row = 0; row < painter.view_rows; ++row)
        if (paint.changed[row]) std::memcpy(painter.painted[row], view_row(paint, row), row_bytes);
    painter.painted_valid = true;
    painter.painted_top = painter.top;
    painter.painted_left = painter.left;
    int cursor_row = memory.cursor_row - painter.top;
    int cursor_column = memory.cursor_column - painter.left;
    if (cursor_row >= 0 && cursor_row < painter.view_rows && cursor_column >= 0 &&
        cursor_column < painter.view_columns)
        out += cursor_move(*painter.caps, painter.state, cursor_row, cursor_column);
    cap_cache_end();
}
