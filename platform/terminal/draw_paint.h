// The inside of the painter (draw.h): one paint at work and what its parts
// ask of it. The front (draw.cpp) makes a Paint for each update and runs the
// parts on it: the rows that moved are scrolled and a blank rest erased
// (draw_scroll.cpp), then the changed cells are painted in their order
// (draw_pen_order.cpp), each cell or run of cells alike in its cheapest
// form (draw_cells.cpp). Only those four files include this one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"
#include "platform/text/cp437.h"

// A paint pen by pen has at most this many passes: pictures with more pens
// are painted row by row.
constexpr int PEN_PASSES = 8;

// One paint: the painter it brings up to date, the pens it paints with, the
// picture it paints and what it has found out about its rows.
struct Paint {
    Painter* painter = nullptr;
    const TerminalPen* pens = nullptr;  // by attribute, for the painter's caps and colour
    const VideoMemory* memory = nullptr;
    bool rows_comparable = false;
    bool shorten_runs = false;
    bool changed[SCREEN_ROWS] = {};  // rows not as the last paint left them
    // Rows whose cells the terminal moved (a scroll) or erased since the
    // last paint: what it left there says nothing of them.
    bool moved[SCREEN_ROWS] = {};
    // Changed rows that the terminal now shows as wanted: nothing to paint.
    bool settled[SCREEN_ROWS] = {};
    // For a paint pen by pen: the pass of each cell to paint, -1 for the
    // others, and the passes each row has cells of, one bit each.
    // Filled in for the changed rows by the pen order, and only then read.
    std::int8_t pass[SCREEN_ROWS][SCREEN_COLUMNS];
    std::uint8_t row_passes[SCREEN_ROWS];
    // A changed cell's two ways there (a motion, or the cells before it sent
    // again), kept from one cell to the next so that their room is not asked
    // for again at every cell.
    std::string by_motion;
    std::string by_resending;
};

inline const TerminalPen& pen_of(const Paint& paint, std::uint8_t attribute) {
    return paint.pens[attribute];
}

// How a blank shows: not in reverse video, only its background does, so of
// its pen the foreground, bold and blink may be anything.
inline bool shows_only_background(std::uint8_t character, const TerminalPen& pen) {
    return cp437_is_blank(character) && !pen.reverse;
}

inline bool same_glyph(const Glyph& a, const Glyph& b) {
    return a.alternate == b.alternate && a.bytes.size() == b.bytes.size() &&
           (a.bytes.empty() || (a.bytes[0] == b.bytes[0] && a.bytes == b.bytes));
}

// Whether a person sees the same in both cells. Inline: it is asked for
// every cell a paint looks at.
inline bool looks_alike(const Paint& paint, VideoCell shown, VideoCell wanted) {
    if (shown == wanted) return true;
    const GlyphTable& glyphs = *paint.painter->glyphs;
    if (shown.character != wanted.character &&
        !same_glyph(glyphs[shown.character], glyphs[wanted.character]))
        return false;
    const TerminalPen& shown_pen = pen_of(paint, shown.attribute);
    const TerminalPen& wanted_pen = pen_of(paint, wanted.attribute);
    if (shows_only_background(shown.character, shown_pen) &&
        shows_only_background(wanted.character, wanted_pen))
        return shown_pen.background == wanted_pen.background;
    return shown_pen == wanted_pen;
}

// The pen for a cell: for a blank only what shows (the background, reverse)
// has to match, so the foreground and bold stay as they are.
inline TerminalPen pen_for_cell(const Paint& paint, const TerminalState& state, VideoCell cell) {
    TerminalPen pen = pen_of(paint, cell.attribute);
    if (state.pen_known && shows_only_background(cell.character, pen) &&
        shows_only_background(cell.character, state.pen)) {
        pen.foreground = state.pen.foreground;
        pen.bold = state.pen.bold;
        pen.blink = state.pen.blink;
    }
    return pen;
}

// The pen and the character set for a cell, before its glyph goes out.
// Always inline: it is part of every glyph put.
[[gnu::always_inline]] inline void use_pen_for(const Paint& paint, TerminalState& state,
                                               VideoCell cell, std::string& out) {
    const TerminalCaps& caps = *paint.painter->caps;
    const Glyph& glyph = (*paint.painter->glyphs)[cell.character];
    TerminalPen pen = pen_for_cell(paint, state, cell);
    if (!state.pen_known || !(state.pen == pen)) out += pen_change(caps, state, pen);
    if (glyph.alternate && state.acs != AcsMode::on) {
        out += caps.smacs;
        state.acs = AcsMode::on;
    } else if (!glyph.alternate && state.acs != AcsMode::off && !caps.rmacs.empty()) {
        out += caps.rmacs;
        state.acs = AcsMode::off;
    }
}

// A blank the terminal can erase to: a space in the pen's background. An
// erase fills with the current background only where the terminal says so
// (bce); elsewhere with its own, which is right only for a pen without
// colours. Reverse video is left to the plain way: terminals differ in
// whether an erase keeps it.
inline bool erasable(const Paint& paint, VideoCell cell) {
    const Glyph& glyph = (*paint.painter->glyphs)[cell.character];
    const TerminalPen& pen = pen_of(paint, cell.attribute);
    if (glyph.alternate || glyph.bytes != " " || pen.reverse) return false;
    return paint.painter->caps->bce || pen.background < 0;
}

// The view's row of the picture.
inline const VideoCell* view_row(const Paint& paint, int row) {
    const Painter& painter = *paint.painter;
    return &paint.memory->cells[painter.top + row][painter.left];
}

// One row of a paint: what it is to show, what the last paint left, what
// the terminal shows.
struct RowView {
    const Paint* paint;
    const VideoCell* source;
    const VideoCell* before;
    const ShownCell* shown;
    bool comparable;

    // A cell that is as the last paint left it needs nothing: that paint
    // made the terminal show it, or found that it did.
    bool needs_paint(int column) const {
        VideoCell wanted = source[column];
        if (comparable && wanted == before[column]) return false;
        const ShownCell& now = shown[column];
        return !(now.known && (now.cell == wanted || looks_alike(*paint, now.cell, wanted)));
    }
};

inline RowView row_view(const Paint& paint, int row) {
    const Painter& painter = *paint.painter;
    return {&paint, view_row(paint, row), painter.painted[row], painter.shown[row],
            paint.rows_comparable && !paint.moved[row]};
}

// Cells and runs (draw_cells.cpp).

// Whether the terminal can say a run of cells alike in fewer bytes.
bool can_shorten_runs(const TerminalCaps& caps);
// Paints the changed cells of the changed rows, or of them those of one
// pass (pass -1: all).
void paint_rows(Paint& paint, int pass, std::string& out);

// Scrolling and erasing (draw_scroll.cpp).

// Scrolls where that costs fewer bytes than painting the moved rows.
void scroll_moved_rows(Paint& paint, int changed_rows, std::string& out);
// Erases the blank rest of the view with ed (clear from the top) where
// that costs less than its cells.
void erase_blank_rest(Paint& paint, std::string& out);

// The order of a paint (draw_pen_order.cpp).

// Paints the cells that are still to paint, row by row or pen by pen,
// whichever the picture wants.
void paint_in_order(Paint& paint, std::string& out);
