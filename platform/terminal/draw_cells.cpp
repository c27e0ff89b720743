// Cells and runs: each changed cell reached by the cheapest motion or by
// sending the cells before it again, the terminal's bottom-right corner
// without a scroll, and a run of cells alike as a repeat or an erase where
// that is shorter.
#include <algorithm>
#include <string>

#include "platform/terminal/cap_cache.h"
#include "platform/terminal/cheapest.h"
#include "platform/terminal/cursor_motion.h"
#include "platform/terminal/draw_paint.h"

namespace {

// Beyond this many cells, re-sending unchanged cells never beats a motion.
constexpr int RESEND_LIMIT = 12;
// How far a run is followed past its last changed cell: about as far as a
// new run further on would cost more than going on with this one, so that
// the unchanged rest of a row is not walked twice.
constexpr int RUN_LOOKAHEAD = 8;

// Where the cursor is after a glyph went into the terminal's last column.
void after_last_column(const Painter& painter, TerminalState& state) {
    const TerminalCaps& caps = *painter.caps;
    state.known = (painter.margins_off || !caps.am || caps.xenl) ? CursorKnown::row_only
                                                                 : CursorKnown::nothing;
}

void put_cell(const Paint& paint, TerminalState& state, VideoCell cell, std::string& out) {
    const Painter& painter = *paint.painter;
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    use_pen_for(paint, state, cell, out);
    if (glyph.bytes.size() == 1) {
        out.push_back(glyph.bytes[0]);
    } else {
        out += glyph.bytes;
    }
    if (state.known != CursorKnown::exactly) return;
    if (state.column + 1 < painter.terminal_columns) {
        ++state.column;
    } else {
        after_last_column(painter, state);
    }
}

VideoCell wanted_cell(const Paint& paint, int row, int column) {
    return view_row(paint, row)[column];
}

bool corner_would_scroll(const Painter& painter, int row, int column) {
    const TerminalCaps& caps = *painter.caps;
    return row == painter.terminal_rows - 1 && column == painter.terminal_columns - 1 &&
           !painter.margins_off && caps.am && !caps.xenl;
}

// A terminal that wraps (and scrolls) at once after its bottom-right cell:
// the corner's glyph goes one cell to the left and its neighbour is inserted
// in front of it, pushing it into the corner without the cursor ever passing
// the margin. Without a way to insert, the corner stays as it is.
void paint_corner(Paint& paint, int row, int column, std::string& out) {
    Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    bool can_insert =
        !caps.ich1.empty() || !caps.ich.empty() || (!caps.smir.empty() && !caps.rmir.empty());
    if (column == 0 || !can_insert) return;
    VideoCell corner = wanted_cell(paint, row, column);
    VideoCell neighbour = wanted_cell(paint, row, column - 1);
    TerminalState& state = painter.state;
    out += cursor_move(caps, state, row, column - 1);
    put_cell(paint, state, corner, out);
    out += cursor_move(caps, state, row, column - 1);
    if (!caps.ich1.empty() || !caps.ich.empty()) {
        out += !caps.ich1.empty() ? caps.ich1 : terminfo_format(caps.ich, 1);
        put_cell(paint, state, neighbour, out);
    } else {
        out += caps.smir;
        put_cell(paint, state, neighbour, out);
        out += caps.rmir;
    }
    painter.shown[row][column - 1] = {neighbour, true};
    painter.shown[row][column] = {corner, true};
}

// One changed cell: reached by a cursor motion or, when that is dearer, by
// writing the unchanged cells between the cursor and it once more.
void paint_cell(Paint& paint, int row, int column, std::string& out) {
    Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    VideoCell wanted = wanted_cell(paint, row, column);

    // The next cell of a run: the cursor is there already.
    const TerminalState& at = painter.state;
    bool plain_pen = at.pen_known && !at.pen.bold && !at.pen.blink && !at.pen.reverse;
    if (at.known == CursorKnown::exactly && at.row == row && at.column == column &&
        (caps.msgr || plain_pen || caps.sgr0.empty())) {
        put_cell(paint, painter.state, wanted, out);
        painter.shown[row][column] = {wanted, true};
        return;
    }

    std::string& by_motion = paint.by_motion;
    std::string& by_resending = paint.by_resending;
    TerminalState moved = painter.state;
    by_motion = cursor_move(caps, moved, row, column);
    put_cell(paint, moved, wanted, by_motion);

    // Each cell resent takes at least a byte: a gap that long cannot win.
    const TerminalState& now = painter.state;
    std::size_t wanted_bytes = (*painter.glyphs)[wanted.character].bytes.size();
    if (now.known == CursorKnown::exactly && now.row == row && now.column < column &&
        column - now.column <= RESEND_LIMIT &&
        static_cast<std::size_t>(column - now.column) + wanted_bytes < by_motion.size()) {
        TerminalState resent = now;
        by_resending.clear();
        for (int k = now.column; k < column; ++k)
            put_cell(paint, resent, wanted_cell(paint, row, k), by_resending);
        put_cell(paint, resent, wanted, by_resending);
        if (by_resending.size() < by_motion.size()) {
            for (int k = now.column; k < column; ++k)
                painter.shown[row][k] = {wanted_cell(paint, row, k), true};
            by_motion.swap(by_resending);
            moved = resent;
        }
    }
    out += by_motion;
    painter.state = moved;
    painter.shown[row][column] = {wanted, true};
}

// --- Runs ---------------------------------------------------------------------
//
// A row often holds many cells alike in a row: a field's fill characters, a
// frame's line, blanks. Where the terminal can say them in fewer bytes, with
// rep (the glyph, repeated) or by erasing (ech, el), the run goes out that
// way; each run is weighed against its plain cells, as a motion is weighed
// against resending cells.

enum class RunWay : std::uint8_t { plain, repeat, erase, erase_line };

struct RunPlan {
    RunWay way = RunWay::plain;
    int cells = 0;  // from the first cell on, the cells it paints
};

// The cheapest way to paint the changed cell at column and the cells alike
// after it. needed_cells: from column to the last of them that has to be
// painted; alike_cells: to the last that looks the same, changed or not.
RunPlan plan_run(const Paint& paint, int row, int column, VideoCell first, int needed_cells,
                 int alike_cells) {
    const Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    const Glyph& glyph = (*painter.glyphs)[first.character];
    Cheapest<RunPlan> best;
    auto consider = [&](RunWay way, int cells, std::size_t size) {
        best.offer({way, cells}, size);
    };
    consider(RunWay::plain, needed_cells,
             static_cast<std::size_t>(needed_cells) * glyph.bytes.size());
    std::string scratch;
    // A repeat stops short of the terminal's last column, where what the
    // terminal does with the cursor (wrap, wait, scroll at the bottom) is its
    // own; the plain way paints that cell. Only a glyph of one byte is
    // repeated, as rep's parameter is one byte: a terminal that is not the
    // one TERM names (tmux under xterm's name) may repeat nothing after a
    // character of several.
    int repeated = std::min(needed_cells, painter.terminal_columns - 1 - column);
    if (repeated > 0 && glyph.bytes.size() == 1 &&
        cap_cache_repeat(caps, glyph.bytes[0], repeated, scratch)) {
        std::size_t rest = static_cast<std::size_t>(needed_cells - repeated);
        consider(RunWay::repeat, repeated, scratch.size() + rest);
    }
    if (!erasable(paint, first)) return best.choice;
    // An el clears the rest of the terminal's row: only where all of it is
    // the run, never beside a view narrower than the terminal.
    bool to_line_end = column + alike_cells == painter.terminal_columns;
    if (to_line_end && !caps.el.empty()) consider(RunWay::erase_line, alike_cells, caps.el.size());
    if (!caps.ech.empty()) {
        // The cursor stays where the erase began: what follows is reached
        // from there.
        TerminalState after = painter.state;
        after.known = CursorKnown::exactly;
        after.row = row;
        after.column = column;
        std::size_t onwards = cursor_move(caps, after, row, column + needed_cells).size();
        std::size_t erase = cap_cache_format(caps, CachedCap::ech, needed_cells, scratch).size();
        consider(RunWay::erase, needed_cells, erase + onwards);
    }
    return best.choice;
}

// Whether next goes on first's run: it looks the same. Only the same byte,
// or blanks, are looked at that closely; two bytes of one glyph (stand-ins
// of the plain ASCII set) start runs of their own.
bool same_run(const Paint& paint, VideoCell first, VideoCell next) {
    if (next.character != first.character &&
        !(cp437_is_blank(next.character) && cp437_is_blank(first.character)))
        return false;
    return next == first || looks_alike(paint, first, next);
}

// Paints a run as planned (not the plain way): motion, pen, then the run.
void paint_run(Paint& paint, int row, int column, const RunPlan& plan, std::string& out) {
    Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    TerminalState& state = painter.state;
    VideoCell first = wanted_cell(paint, row, column);
    out += cursor_move(caps, state, row, column);
    use_pen_for(paint, state, first, out);
    std::string scratch;
    switch (plan.way) {
        case RunWay::repeat:
            cap_cache_repeat(caps, (*painter.glyphs)[first.character].bytes[0], plan.cells, out);
            state.column += plan.cells;  // short of the last column
            break;
        case RunWay::erase:
            out += cap_cache_format(caps, CachedCap::ech, plan.cells, scratch);
            break;
        case RunWay::erase_line:
            out += caps.el;
            break;
        case RunWay::plain:
            break;
    }
    for (int k = column; k < column + plan.cells; ++k)
        painter.shown[row][k] = {wanted_cell(paint, row, k), true};
}

}  // namespace

bool can_shorten_runs(const TerminalCaps& caps) {
    return !caps.rep.empty() || !caps.ech.empty() || !caps.el.empty();
}

void paint_rows(Paint& paint, int pass, std::string& out) {
    const Painter& painter = *paint.painter;
    int columns = painter.view_columns;
    for (int row = 0; row < painter.view_rows; ++row) {
        if (!paint.changed[row] || paint.settled[row]) continue;
        if (pass >= 0 && (paint.row_passes[row] & (1U << pass)) == 0) continue;
        RowView view = row_view(paint, row);
        const VideoCell* source = view.source;
        const std::int8_t* passes = pass >= 0 ? paint.pass[row] : nullptr;
        auto wanted_now = [&](int column) {
            return (passes == nullptr || passes[column] == pass) && view.needs_paint(column);
        };
        // Cells of a run already found cheapest the plain way: so is the
        // rest of it.
        int plain_until = 0;
        for (int column = 0; column < columns; ++column) {
            if (!wanted_now(column)) continue;
            if (paint.shorten_runs && column >= plain_until) {
                VideoCell first = source[column];
                int alike = 1;
                int needed = 1;
                while (column + alike < columns && alike - needed <= RUN_LOOKAHEAD &&
                       same_run(paint, first, source[column + alike])) {
                    ++alike;
                    if (view.needs_paint(column + alike - 1)) needed = alike;
                }
                // A cell alone never goes out shorter: a repeat writes its
                // glyph and more, an erase costs a byte and a motion.
                RunPlan plan =
                    needed > 1 ? plan_run(paint, row, column, first, needed, alike) : RunPlan{};
                if (plan.way != RunWay::plain) {
                    paint_run(paint, row, column, plan, out);
                    column += plan.cells - 1;
                    continue;
                }
                plain_until = column + alike;
            }
            if (corner_would_scroll(painter, row, column)) {
                paint_corner(paint, row, column, out);
            } else {
                paint_cell(paint, row, column, out);
            }
        }
    }
}
