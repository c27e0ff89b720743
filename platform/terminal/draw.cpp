#include "platform/terminal/draw.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/terminal/cap_cache.h"
#include "platform/terminal/cheapest.h"
#include "platform/terminal/cursor_motion.h"
#include "platform/text/ascii.h"
#include "platform/text/cp437.h"

namespace {

// Beyond this many cells, re-sending unchanged cells never beats a motion.
constexpr int RESEND_LIMIT = 12;
// How far a run is followed past its last changed cell: about as far as a
// new run further on would cost more than going on with this one, so that
// the unchanged rest of a row is not walked twice.
constexpr int RUN_LOOKAHEAD = 8;

// Which reset a painter is in, counted over all painters.
std::uint32_t last_serial = 0;

// The pens of the 256 attributes for the painter at work (pen_table); every
// function below that takes a Painter runs inside draw_update.
const TerminalPen* pens = nullptr;

const TerminalPen& pen_of(std::uint8_t attribute) {
    return pens[attribute];
}

bool same_glyph(const Glyph& a, const Glyph& b) {
    return a.alternate == b.alternate && a.bytes.size() == b.bytes.size() &&
           (a.bytes.empty() || (a.bytes[0] == b.bytes[0] && a.bytes == b.bytes));
}

// The pen for a cell: for a blank only what shows (the background, reverse)
// has to match, so the foreground and bold stay as they are.
TerminalPen pen_for_cell(const TerminalState& state, VideoCell cell) {
    TerminalPen pen = pen_of(cell.attribute);
    if (cp437_is_blank(cell.character) && state.pen_known && !pen.reverse && !state.pen.reverse) {
        pen.foreground = state.pen.foreground;
        pen.bold = state.pen.bold;
        pen.blink = state.pen.blink;
    }
    return pen;
}

// Inline: it is asked for every cell a paint looks at.
inline bool looks_alike(const Painter& painter, VideoCell shown, VideoCell wanted) {
    if (shown == wanted) return true;
    const Glyph& shown_glyph = (*painter.glyphs)[shown.character];
    const Glyph& wanted_glyph = (*painter.glyphs)[wanted.character];
    if (shown.character != wanted.character && !same_glyph(shown_glyph, wanted_glyph)) return false;
    const TerminalPen& shown_pen = pen_of(shown.attribute);
    const TerminalPen& wanted_pen = pen_of(wanted.attribute);
    if (cp437_is_blank(shown.character) && cp437_is_blank(wanted.character) && !shown_pen.reverse &&
        !wanted_pen.reverse)
        return shown_pen.background == wanted_pen.background;
    return shown_pen == wanted_pen;
}

// Where the cursor is after a glyph went into the terminal's last column.
void after_last_column(const Painter& painter, TerminalState& state) {
    const TerminalCaps& caps = *painter.caps;
    state.known = (painter.margins_off || !caps.am || caps.xenl) ? CursorKnown::row_only
                                                                 : CursorKnown::nothing;
}

// The pen and the character set for a cell, before its glyph goes out.
// Always inline: it is part of every glyph put.
[[gnu::always_inline]] inline void use_pen_for(const Painter& painter, TerminalState& state,
                                               VideoCell cell, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    TerminalPen pen = pen_for_cell(state, cell);
    if (!state.pen_known || !(state.pen == pen)) out += pen_change(caps, state, pen);
    if (glyph.alternate && state.acs != AcsMode::on) {
        out += caps.smacs;
        state.acs = AcsMode::on;
    } else if (!glyph.alternate && state.acs != AcsMode::off && !caps.rmacs.empty()) {
        out += caps.rmacs;
        state.acs = AcsMode::off;
    }
}

void put_cell(const Painter& painter, TerminalState& state, VideoCell cell, std::string& out) {
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    use_pen_for(painter, state, cell, out);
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

VideoCell wanted_cell(const Painter& painter, const VideoMemory& memory, int row, int column) {
    return memory.cells[painter.top + row][painter.left + column];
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
void paint_corner(Painter& painter, const VideoMemory& memory, int row, int column,
                  std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    bool can_insert =
        !caps.ich1.empty() || !caps.ich.empty() || (!caps.smir.empty() && !caps.rmir.empty());
    if (column == 0 || !can_insert) return;
    VideoCell corner = wanted_cell(painter, memory, row, column);
    VideoCell neighbour = wanted_cell(painter, memory, row, column - 1);
    TerminalState& state = painter.state;
    out += cursor_move(caps, state, row, column - 1);
    put_cell(painter, state, corner, out);
    out += cursor_move(caps, state, row, column - 1);
    if (!caps.ich1.empty() || !caps.ich.empty()) {
        out += !caps.ich1.empty() ? caps.ich1 : terminfo_format(caps.ich, 1);
        put_cell(painter, state, neighbour, out);
    } else {
        out += caps.smir;
        put_cell(painter, state, neighbour, out);
        out += caps.rmir;
    }
    painter.shown[row][column - 1] = {neighbour, true};
    painter.shown[row][column] = {corner, true};
}

// One changed cell: reached by a cursor motion or, when that is dearer, by
// writing the unchanged cells between the cursor and it once more.
void paint_cell(Painter& painter, const VideoMemory& memory, int row, int column,
                std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    VideoCell wanted = wanted_cell(painter, memory, row, column);

    // The next cell of a run: the cursor is there already.
    const TerminalState& at = painter.state;
    bool plain_pen = at.pen_known && !at.pen.bold && !at.pen.blink && !at.pen.reverse;
    if (at.known == CursorKnown::exactly && at.row == row && at.column == column &&
        (caps.msgr || plain_pen || caps.sgr0.empty())) {
        put_cell(painter, painter.state, wanted, out);
        painter.shown[row][column] = {wanted, true};
        return;
    }

    // Kept from one cell to the next, so that their room is not asked for
    // again at every cell.
    static std::string by_motion;
    static std::string by_resending;
    TerminalState moved = painter.state;
    by_motion = cursor_move(caps, moved, row, column);
    put_cell(painter, moved, wanted, by_motion);

    // Each cell resent takes at least a byte: a gap that long cannot win.
    const TerminalState& now = painter.state;
    std::size_t wanted_bytes = (*painter.glyphs)[wanted.character].bytes.size();
    if (now.known == CursorKnown::exactly && now.row == row && now.column < column &&
        column - now.column <= RESEND_LIMIT &&
        static_cast<std::size_t>(column - now.column) + wanted_bytes < by_motion.size()) {
        TerminalState resent = now;
        by_resending.clear();
        for (int k = now.column; k < column; ++k)
            put_cell(painter, resent, wanted_cell(painter, memory, row, k), by_resending);
        put_cell(painter, resent, wanted, by_resending);
        if (by_resending.size() < by_motion.size()) {
            for (int k = now.column; k < column; ++k)
                painter.shown[row][k] = {wanted_cell(painter, memory, row, k), true};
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

// A blank the terminal can erase to: a space in the pen's background. An
// erase fills with the current background only where the terminal says so
// (bce); elsewhere with its own, which is right only for a pen without
// colours. Reverse video is left to the plain way: terminals differ in
// whether an erase keeps it.
bool erasable(const Painter& painter, VideoCell cell) {
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    const TerminalPen& pen = pen_of(cell.attribute);
    if (glyph.alternate || glyph.bytes != " " || pen.reverse) return false;
    return painter.caps->bce || pen.background < 0;
}

enum class RunWay : std::uint8_t { plain, repeat, erase, erase_line };

struct RunPlan {
    RunWay way = RunWay::plain;
    int cells = 0;  // from the first cell on, the cells it paints
};

// The cheapest way to paint the changed cell at column and the cells alike
// after it. needed_cells: from column to the last of them that has to be
// painted; alike_cells: to the last that looks the same, changed or not.
RunPlan plan_run(const Painter& painter, int row, int column, VideoCell first, int needed_cells,
                 int alike_cells) {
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
    if (!erasable(painter, first)) return best.choice;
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
bool same_run(const Painter& painter, VideoCell first, VideoCell next) {
    if (next.character != first.character &&
        !(cp437_is_blank(next.character) && cp437_is_blank(first.character)))
        return false;
    return next == first || looks_alike(painter, first, next);
}

bool can_shorten_runs(const TerminalCaps& caps) {
    return !caps.rep.empty() || !caps.ech.empty() || !caps.el.empty();
}

// Paints a run as planned (not the plain way): motion, pen, then the run.
void paint_run(Painter& painter, const VideoMemory& memory, int row, int column,
               const RunPlan& plan, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    TerminalState& state = painter.state;
    VideoCell first = wanted_cell(painter, memory, row, column);
    out += cursor_move(caps, state, row, column);
    use_pen_for(painter, state, first, out);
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
        painter.shown[row][k] = {wanted_cell(painter, memory, row, k), true};
}

// --- The order of a paint --------------------------------------------------
//
// Row by row from the top, each row from the left, is what most paints want.
// A redraw with colours that alternate along every row (a grey number, a
// bright text, its grey fill) switches pens at every change; painting all
// cells of one pen first, then those of the next, switches once per pen and
// pays a motion at each gap instead. That wins where leaving a pen costs
// more than a motion: where bright is bold (8 colours) or the screen is
// monochrome, bold and reverse go off only with sgr0, after which both
// colours are set again. There the painter works out both and keeps the
// shorter; with 16 colours a pen change costs what a motion does, and
// painting twice would double the CPU of a redraw for a few bytes.

// A paint of this many rows and bytes (row by row), a redraw, is weighed pen
// by pen too: a smaller one has too few pen changes to win back the motions,
// and is not worth painting twice.
constexpr int PEN_ORDER_ROWS = 4;
constexpr std::size_t PEN_ORDER_BYTES = 300;
constexpr int PEN_ONLY_ROWS = 16;
// Pictures with more pens than this are painted row by row.
constexpr int PEN_PASSES = 8;

struct PaintJob {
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
    // Filled in for the changed rows by pen_passes, and only then read.
    std::int8_t pass[SCREEN_ROWS][SCREEN_COLUMNS];
    std::uint8_t row_passes[SCREEN_ROWS];
};

// The pens of a paint, in the order of its passes. A blank (not in reverse
// video) goes in the first pass whose pen has its background: its foreground
// does not show.
struct PenPasses {
    TerminalPen pens[PEN_PASSES];
    int count = 0;
};

int pass_of(const PenPasses& passes, VideoCell cell) {
    const TerminalPen& pen = pen_of(cell.attribute);
    bool blank = cp437_is_blank(cell.character) && !pen.reverse;
    for (int pass = 0; pass < passes.count; ++pass) {
        const TerminalPen& candidate = passes.pens[pass];
        if (blank ? candidate.background == pen.background && !candidate.reverse : candidate == pen)
            return pass;
    }
    return -1;
}

const VideoCell* view_row(const Painter& painter, const PaintJob& job, int row) {
    return &job.memory->cells[painter.top + row][painter.left];
}

// One row of a paint: what it is to show, what the last paint left, what
// the terminal shows.
struct RowView {
    const Painter* painter;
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
        return !(now.known && (now.cell == wanted || looks_alike(*painter, now.cell, wanted)));
    }
};

RowView row_view(const Painter& painter, const PaintJob& job, int row) {
    return {&painter, view_row(painter, job, row), painter.painted[row], painter.shown[row],
            job.rows_comparable && !job.moved[row]};
}

// The pens the changed cells are painted with: the terminal's own first,
// then as they come; none (a count of 0) when there are too many. Notes in
// job which cell goes in which pass.
PenPasses pen_passes(const Painter& painter, PaintJob& job) {
    PenPasses passes;
    if (painter.state.pen_known) passes.pens[passes.count++] = painter.state.pen;
    for (int row = 0; row < painter.view_rows; ++row) {
        job.row_passes[row] = 0;
        if (!job.changed[row] || job.settled[row]) continue;
        RowView view = row_view(painter, job, row);
        const VideoCell* source = view.source;
        int last_pass = -1;  // of the cell before
        for (int column = 0; column < painter.view_columns; ++column) {
            job.pass[row][column] = -1;
            int left_pass = last_pass;
            last_pass = -1;
            if (!view.needs_paint(column)) continue;
            // A blank goes with the cell before it where it can: the blanks
            // between words stay with their words.
            const TerminalPen& pen = pen_of(source[column].attribute);
            bool blank = cp437_is_blank(source[column].character) && !pen.reverse;
            bool with_left = blank && left_pass >= 0 &&
                             passes.pens[left_pass].background == pen.background &&
                             !passes.pens[left_pass].reverse;
            int pass = with_left ? left_pass : pass_of(passes, source[column]);
            if (pass < 0) {
                if (passes.count == PEN_PASSES) return {};
                pass = passes.count;
                passes.pens[passes.count++] = pen_of(source[column].attribute);
            }
            job.pass[row][column] = static_cast<std::int8_t>(pass);
            job.row_passes[row] |= static_cast<std::uint8_t>(1U << pass);
            last_pass = pass;
        }
    }
    return passes;
}

// About what taking the pen from `from` to `to` costs, without building it:
// a change that only sgr0 can make (leaving bold, blink or reverse) costs
// far more than any change of colour, and putting one of those on costs
// more too, as only sgr0 takes it off again for the passes after.
std::size_t pen_step_cost(const TerminalPen& from, const TerminalPen& to) {
    constexpr std::size_t RESET_COST = 16;
    constexpr std::size_t ATTRIBUTE_COST = 4;
    bool reset = (from.bold && !to.bold) || (from.blink && !to.blink) ||
                 (from.reverse && !to.reverse) || (to.foreground < 0 && from.foreground >= 0) ||
                 (to.background < 0 && from.background >= 0);
    if (reset) {
        return RESET_COST + (to.foreground >= 0 ? 1U : 0U) + (to.background >= 0 ? 1U : 0U) +
               (to.bold ? 1U : 0U) + (to.blink ? 1U : 0U) + (to.reverse ? 1U : 0U);
    }
    return (to.foreground >= 0 && to.foreground != from.foreground ? 1U : 0U) +
           (to.background >= 0 && to.background != from.background ? 1U : 0U) +
           ATTRIBUTE_COST * ((to.bold != from.bold ? 1U : 0U) + (to.blink != from.blink ? 1U : 0U) +
                             (to.reverse != from.reverse ? 1U : 0U));
}

// The order the passes are painted in: each time the pass whose pen is the
// cheapest to reach from the one before, so that the pens that need bold
// (or blink, reverse) come together and sgr0 goes out as seldom as it can.
// Ties keep the passes' own order.
int pass_order(const Painter& painter, const PenPasses& passes, int order[PEN_PASSES]) {
    bool done[PEN_PASSES] = {};
    bool known = painter.state.pen_known;
    TerminalPen pen = painter.state.pen;
    for (int step = 0; step < passes.count; ++step) {
        Cheapest<int> next;
        for (int pass = 0; pass < passes.count; ++pass)
            if (!done[pass]) next.offer(pass, known ? pen_step_cost(pen, passes.pens[pass]) : 0U);
        int best = next.choice;
        done[best] = true;
        order[step] = best;
        pen = passes.pens[best];
        known = true;
    }
    return passes.count;
}

// --- Scrolling and erasing ---------------------------------------------------
//
// Where rows of the picture are rows the terminal already shows, a few rows
// further up or down (a screen that moves by a prompt, a view that follows
// the cursor), the terminal moves them itself: it scrolls a region of rows
// (csr with ind, ri, indn or rin, or il and dl within it; il and dl alone,
// in pairs, on a terminal without a region), and only the rows that came in
// are painted. The shift is found as any screen optimiser finds moved
// lines: by comparing the rows wanted with the rows shown. Where the rest of
// the picture becomes blank, ed erases it at once.

// Rows further than this are not looked for: a view that follows the
// cursor moves by a row, a screen of prompts by three.
constexpr int MOST_SHIFT = 7;
// A shift is looked for when at least this many rows changed.
constexpr int SCROLL_MIN_ROWS = 3;
// The rest of the view is erased at once when at least this many of its rows
// have cells to paint; fewer are as cheap one by one.
constexpr int ERASE_MIN_ROWS = 4;
// Counted for what a motion and a pen cost around a scroll.
constexpr int SCROLL_OVERHEAD_BYTES = 8;

// A row's cells as a person sees them, so that two rows that look the same
// hash the same: a blank counts by its background alone.
std::uint64_t cell_key(VideoCell cell) {
    const TerminalPen& pen = pen_of(cell.attribute);
    if (cp437_is_blank(cell.character) && !pen.reverse)
        return 0x10000U + static_cast<std::uint32_t>(pen.background + 1);
    return (static_cast<std::uint64_t>(cell.character) << 8) | cell.attribute;
}

constexpr std::uint64_t HASH_START = 1469598103934665603ULL;
constexpr std::uint64_t HASH_STEP = 1099511628211ULL;
constexpr std::uint64_t UNKNOWN_ROW = 0;  // a shown row with a cell not known

struct RowHashes {
    std::uint64_t wanted[SCREEN_ROWS];
    std::uint64_t shown[SCREEN_ROWS];
};

void hash_rows(const Painter& painter, const PaintJob& job, RowHashes& hashes) {
    for (int row = 0; row < painter.view_rows; ++row) {
        const VideoCell* source = view_row(painter, job, row);
        std::uint64_t wanted = HASH_START;
        std::uint64_t shown = HASH_START;
        for (int column = 0; column < painter.view_columns; ++column) {
            wanted = (wanted ^ cell_key(source[column])) * HASH_STEP;
            const ShownCell& cell = painter.shown[row][column];
            if (!cell.known) shown = UNKNOWN_ROW;
            if (shown != UNKNOWN_ROW) shown = (shown ^ cell_key(cell.cell)) * HASH_STEP;
        }
        hashes.wanted[row] = wanted | 1U;  // never UNKNOWN_ROW
        hashes.shown[row] = shown == UNKNOWN_ROW ? UNKNOWN_ROW : (shown | 1U);
    }
}

// Cells of a row that the terminal does not show as wanted.
int cells_to_paint(const Painter& painter, const PaintJob& job, int row) {
    const VideoCell* source = view_row(painter, job, row);
    int count = 0;
    for (int column = 0; column < painter.view_columns; ++column) {
        const ShownCell& now = painter.shown[row][column];
        if (!now.known || !looks_alike(painter, now.cell, source[column])) ++count;
    }
    return count;
}

// Cells of a row that the terminal would not show as wanted if it showed
// there what its row `from` shows now.
int cells_between(const Painter& painter, const PaintJob& job, int row, int from) {
    const VideoCell* source = view_row(painter, job, row);
    int count = 0;
    for (int column = 0; column < painter.view_columns; ++column) {
        const ShownCell& there = painter.shown[from][column];
        if (!there.known || !looks_alike(painter, there.cell, source[column])) ++count;
    }
    return count;
}

// Region rows top..bottom moved by `by` rows: up when positive.
struct Scroll {
    int top = 0;
    int bottom = 0;
    int by = 0;
    int gain = 0;  // cells no longer to paint, less those lost and the bytes of the scroll
};

// The bytes that move the region, from the cursor and pen of `from` (the
// cursor not known); empty when the terminal cannot. `after` is where they
// leave the terminal: the cursor not known after a region is set (csr may
// home it), else at column 0 of the row the last il or dl was made on, as
// inserting and deleting rows leaves the cursor on its row.
std::string scroll_bytes(const TerminalCaps& caps, int terminal_rows, const Scroll& scroll,
                         const TerminalState& from, TerminalState& after) {
    int count = scroll.by > 0 ? scroll.by : -scroll.by;
    bool up = scroll.by > 0;
    TerminalState unknown = from;
    unknown.known = CursorKnown::nothing;
    struct Candidate {
        std::string bytes;
        TerminalState leaves;
    };
    Cheapest<Candidate> best;
    auto consider = [&](const std::string& bytes, const TerminalState& leaves) {
        if (!bytes.empty()) best.offer({bytes, leaves}, bytes.size());
    };
    auto moved_to = [&](int row) {
        TerminalState state = unknown;
        return cursor_move(caps, state, row, 0);
    };
    // n of a one-row string, or the parameterised one.
    auto times = [&](const std::string& one, const std::string& many) {
        std::string repeated;
        if (!one.empty())
            for (int k = 0; k < count; ++k)
                repeated += one;
        std::string counted = terminfo_format(many, count);
        if (repeated.empty() || (!counted.empty() && counted.size() < repeated.size()))
            return counted;
        return repeated;
    };
    std::string deletes = times(caps.dl1, caps.dl);
    std::string inserts = times(caps.il1, caps.il);
    if (!caps.csr.empty()) {
        std::string set = terminfo_format(caps.csr, scroll.top, scroll.bottom);
        std::string reset = terminfo_format(caps.csr, 0, terminal_rows - 1);
        if (!set.empty() && !reset.empty()) {
            std::string at_edge = moved_to(up ? scroll.bottom : scroll.top);
            std::string by_index = up ? times(caps.ind, caps.indn) : times(caps.ri, caps.rin);
            if (!by_index.empty()) consider(set + at_edge + by_index + reset, unknown);
            // il and dl at the region's top row move the rows below it.
            std::string by_lines = up ? deletes : inserts;
            if (!by_lines.empty()) consider(set + moved_to(scroll.top) + by_lines + reset, unknown);
        }
    }
    // Without a region, a pair: the rows below the region go away and come
    // back. The second motion starts from where the first left the cursor.
    if (!deletes.empty() && !inserts.empty()) {
        int delete_at = up ? scroll.top : scroll.bottom - count + 1;
        int insert_at = up ? scroll.bottom - count + 1 : scroll.top;
        TerminalState state = unknown;
        std::string pair = cursor_move(caps, state, delete_at, 0);
        pair += deletes;
        pair += cursor_move(caps, state, insert_at, 0);
        pair += inserts;
        consider(pair, state);
    }
    after = best.found ? best.choice.leaves : unknown;
    return best.choice.bytes;
}

bool can_scroll(const Painter& painter) {
    const TerminalCaps& caps = *painter.caps;
    bool region = !caps.csr.empty() && (!caps.ind.empty() || !caps.indn.empty() ||
                                        !caps.dl.empty() || !caps.dl1.empty());
    bool pairs = (!caps.il.empty() || !caps.il1.empty()) && (!caps.dl.empty() || !caps.dl1.empty());
    // Rows scroll whole: only where the view is all of each row.
    return (region || pairs) && painter.view_columns == painter.terminal_columns;
}

// The best shift of the rows wanted against the rows shown, by up to
// MOST_SHIFT rows, and the region of rows it moves: of every region and
// shift, the one that leaves the fewest cells to paint. A row that the
// shift brings where it is wanted costs nothing; any other row of the
// region (one that came in, or one that moved but is not wanted there) is
// counted whole; rows outside it cost what they cost now.
Scroll find_scroll(const Painter& painter, const PaintJob& job) {
    RowHashes hashes;
    hash_rows(painter, job, hashes);
    int rows = painter.view_rows;
    int columns = painter.view_columns;
    // The shifts that bring some row where it is wanted and is not yet.
    int shifts[2 * MOST_SHIFT];
    int shift_count = 0;
    for (int by = -MOST_SHIFT; by <= MOST_SHIFT; ++by) {
        int count = by > 0 ? by : -by;
        if (by == 0 || count >= rows) continue;
        bool any = false;
        for (int row = 0; row < rows && !any; ++row) {
            int from = row + by;
            any = from >= 0 && from < rows && hashes.shown[from] == hashes.wanted[row] &&
                  hashes.shown[row] != hashes.wanted[row];
        }
        if (any) shifts[shift_count++] = by;
    }
    Scroll best;
    if (shift_count == 0) return best;
    int now[SCREEN_ROWS + 1];  // prefix sums of the cells to paint as things are
    now[0] = 0;
    for (int row = 0; row < rows; ++row) {
        bool same = hashes.shown[row] == hashes.wanted[row];
        now[row + 1] = now[row] + (same ? 0 : cells_to_paint(painter, job, row));
    }
    for (int shift = 0; shift < shift_count; ++shift) {
        int by = shifts[shift];
        int count = by > 0 ? by : -by;
        // Prefix sums of the cells to paint when row r shows what row
        // r + by shows now.
        int shifted[SCREEN_ROWS + 1];
        shifted[0] = 0;
        for (int row = 0; row < rows; ++row) {
            int from = row + by;
            int cost = columns;
            if (from >= 0 && from < rows)
                cost = hashes.shown[from] == hashes.wanted[row]
                           ? 0
                           : cells_between(painter, job, row, from);
            shifted[row + 1] = shifted[row] + cost;
        }
        for (int top = 0; top < rows; ++top)
            for (int bottom = top + count; bottom < rows; ++bottom) {
                int moved = by > 0 ? shifted[bottom - count + 1] - shifted[top]
                                   : shifted[bottom + 1] - shifted[top + count];
                int gain = now[bottom + 1] - now[top] - moved - count * columns;
                if (gain > best.gain) best = {top, bottom, by, gain};
            }
    }
    return best;
}

// Moves what the painter knows of the region's rows as the terminal moved
// them; the rows that came in are not known.
void shift_shown(Painter& painter, PaintJob& job, const Scroll& scroll) {
    int count = scroll.by > 0 ? scroll.by : -scroll.by;
    auto row_bytes = sizeof painter.shown[0];
    if (scroll.by > 0) {
        for (int row = scroll.top; row + count <= scroll.bottom; ++row)
            std::memcpy(painter.shown[row], painter.shown[row + count], row_bytes);
    } else {
        for (int row = scroll.bottom; row - count >= scroll.top; --row)
            std::memcpy(painter.shown[row], painter.shown[row - count], row_bytes);
    }
    int in_first = scroll.by > 0 ? scroll.bottom - count + 1 : scroll.top;
    for (int row = in_first; row < in_first + count; ++row)
        for (auto& cell : painter.shown[row])
            cell.known = false;
    for (int row = scroll.top; row <= scroll.bottom; ++row) {
        job.moved[row] = true;
        job.changed[row] = true;
        bool coming_in = row >= in_first && row < in_first + count;
        job.settled[row] = !coming_in && cells_to_paint(painter, job, row) == 0;
    }
}

// Scrolls where that costs fewer bytes than painting the moved rows.
void scroll_moved_rows(Painter& painter, PaintJob& job, int changed_rows, std::string& out) {
    if (changed_rows < SCROLL_MIN_ROWS || !can_scroll(painter)) return;
    Scroll scroll = find_scroll(painter, job);
    if (scroll.by == 0) return;
    const TerminalCaps& caps = *painter.caps;
    // Some terminals garble a scroll made with attributes on, as a motion.
    TerminalState from = painter.state;
    std::string reset = cursor_attributes_off(caps, from);
    TerminalState after;
    std::string bytes = scroll_bytes(caps, painter.terminal_rows, scroll, from, after);
    if (bytes.empty()) return;
    if (static_cast<int>(bytes.size()) + SCROLL_OVERHEAD_BYTES >= scroll.gain) return;
    out += reset;
    out += bytes;
    painter.state = after;
    shift_shown(painter, job, scroll);
}

// The row from which every row of the view is a blank the terminal can
// erase to, all in one background; view_rows when there is none. to_paint:
// about what painting them would cost instead, a row with cells to paint
// taking the cells or a motion and an el, whichever is less; changed: how
// many of them have cells to paint.
int blank_from(const Painter& painter, const PaintJob& job, int& to_paint, int& changed) {
    const TerminalCaps& caps = *painter.caps;
    int by_el =
        caps.el.empty() ? SCREEN_COLUMNS : static_cast<int>(caps.el.size()) + SCROLL_OVERHEAD_BYTES;
    to_paint = 0;
    changed = 0;
    int row = painter.view_rows;
    VideoCell first{};
    int background = 0;
    while (row > 0) {
        const VideoCell* source = view_row(painter, job, row - 1);
        if (row == painter.view_rows) {
            first = source[0];
            if (!erasable(painter, first)) break;
            background = pen_of(first.attribute).background;
        }
        bool blank = true;
        for (int column = 0; column < painter.view_columns && blank; ++column)
            blank = source[column] == first ||
                    (erasable(painter, source[column]) &&
                     pen_of(source[column].attribute).background == background);
        if (!blank) break;
        --row;
        if (!job.changed[row]) continue;
        // Counted as far as an el would cost.
        int cells = 0;
        for (int column = 0; column < painter.view_columns && cells < by_el; ++column) {
            const ShownCell& now = painter.shown[row][column];
            if (!now.known || !looks_alike(painter, now.cell, source[column])) ++cells;
        }
        to_paint += cells;
        changed += cells > 0 ? 1 : 0;
    }
    return row;
}

// Erases the blank rest of the view with ed (clear from the top) where
// that costs less than its cells.
void erase_blank_rest(Painter& painter, PaintJob& job, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    if (caps.ed.empty() && caps.clear.empty()) return;
    // ed erases the terminal's rows whole, down to its last.
    if (painter.view_columns != painter.terminal_columns ||
        painter.view_rows != painter.terminal_rows)
        return;
    int to_paint = 0;
    int changed = 0;
    int row = blank_from(painter, job, to_paint, changed);
    // clear erases from the top alone.
    if (changed < ERASE_MIN_ROWS || (caps.ed.empty() && row != 0)) return;
    VideoCell blank = view_row(painter, job, painter.view_rows - 1)[0];
    struct Candidate {
        std::string bytes;
        TerminalState leaves;
    };
    Cheapest<Candidate> best;
    if (!caps.ed.empty()) {
        // The pen after the motion: a motion may take attributes off with sgr0.
        Candidate by_ed{{}, painter.state};
        by_ed.bytes = cursor_move(caps, by_ed.leaves, row, 0);
        use_pen_for(painter, by_ed.leaves, blank, by_ed.bytes);
        by_ed.bytes += caps.ed;
        best.offer(by_ed, by_ed.bytes.size());
    }
    if (row == 0 && !caps.clear.empty()) {
        Candidate by_clear{{}, painter.state};
        use_pen_for(painter, by_clear.leaves, blank, by_clear.bytes);
        by_clear.bytes += caps.clear;
        by_clear.leaves.row = 0;
        by_clear.leaves.column = 0;
        by_clear.leaves.known = CursorKnown::exactly;
        best.offer(by_clear, by_clear.bytes.size());
    }
    if (!best.found || static_cast<int>(best.cost) >= to_paint) return;
    out += best.choice.bytes;
    painter.state = best.choice.leaves;
    for (int r = row; r < painter.view_rows; ++r) {
        for (int column = 0; column < painter.view_columns; ++column)
            painter.shown[r][column] = {blank, true};
        job.moved[r] = true;
        job.changed[r] = true;
        job.settled[r] = true;
    }
}

// Where a paint pen by pen starts from: a copy of the painter made before
// the paint row by row. Set up at compile time, so that its pages are only
// taken where it is used.
constinit Painter before_paint{};

// Paints the changed cells of the changed rows, or of them those of one
// pass (pass -1: all).
void paint_rows(Painter& painter, const PaintJob& job, int pass, std::string& out) {
    const VideoMemory& memory = *job.memory;
    int columns = painter.view_columns;
    for (int row = 0; row < painter.view_rows; ++row) {
        if (!job.changed[row] || job.settled[row]) continue;
        if (pass >= 0 && (job.row_passes[row] & (1U << pass)) == 0) continue;
        RowView view = row_view(painter, job, row);
        const VideoCell* source = view.source;
        const std::int8_t* passes = pass >= 0 ? job.pass[row] : nullptr;
        auto wanted_now = [&](int column) {
            return (passes == nullptr || passes[column] == pass) && view.needs_paint(column);
        };
        // Cells of a run already found cheapest the plain way: so is the
        // rest of it.
        int plain_until = 0;
        for (int column = 0; column < columns; ++column) {
            if (!wanted_now(column)) continue;
            if (job.shorten_runs && column >= plain_until) {
                VideoCell first = source[column];
                int alike = 1;
                int needed = 1;
                while (column + alike < columns && alike - needed <= RUN_LOOKAHEAD &&
                       same_run(painter, first, source[column + alike])) {
                    ++alike;
                    if (view.needs_paint(column + alike - 1)) needed = alike;
                }
                // A cell alone never goes out shorter: a repeat writes its
                // glyph and more, an erase costs a byte and a motion.
                RunPlan plan =
                    needed > 1 ? plan_run(painter, row, column, first, needed, alike) : RunPlan{};
                if (plan.way != RunWay::plain) {
                    paint_run(painter, memory, row, column, plan, out);
                    column += plan.cells - 1;
                    continue;
                }
                plain_until = column + alike;
            }
            if (corner_would_scroll(painter, row, column)) {
                paint_corner(painter, memory, row, column, out);
            } else {
                paint_cell(painter, memory, row, column, out);
            }
        }
    }
}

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
    pens = pen_table(painter.pens, painter.colour, *painter.caps);
    PaintJob job;
    job.memory = &memory;
    job.rows_comparable = painter.painted_valid && painter.painted_top == painter.top &&
                          painter.painted_left == painter.left;
    job.shorten_runs = can_shorten_runs(*painter.caps);
    auto row_bytes = static_cast<std::size_t>(painter.view_columns) * sizeof(VideoCell);
    int changed_rows = 0;
    for (int row = 0; row < painter.view_rows; ++row) {
        const VideoCell* source = &memory.cells[painter.top + row][painter.left];
        job.changed[row] =
            !job.rows_comparable || std::memcmp(source, painter.painted[row], row_bytes) != 0;
        changed_rows += job.changed[row] ? 1 : 0;
    }

    std::string by_rows;
    scroll_moved_rows(painter, job, changed_rows, by_rows);
    erase_blank_rest(painter, job, by_rows);

    int rows_to_paint = 0;
    for (int row = 0; row < painter.view_rows; ++row)
        rows_to_paint += job.changed[row] && !job.settled[row] ? 1 : 0;

    // Row by row; and where that is a redraw of many rows, pen by pen as
    // well, from the same start, keeping whichever is shorter. A redraw of
    // most of the screen goes pen by pen alone: there that way wins, and
    // working out both would cost more than the bytes it saves.
    bool may_weigh_pens =
        rows_to_paint >= PEN_ORDER_ROWS && painter.colour != PaintColour::colours16;
    if (may_weigh_pens && rows_to_paint >= PEN_ONLY_ROWS) {
        PenPasses passes = pen_passes(painter, job);
        int order[PEN_PASSES];
        pass_order(painter, passes, order);
        for (int step = 0; step < passes.count && passes.count > 1; ++step)
            paint_rows(painter, job, order[step], by_rows);
        if (passes.count <= 1) paint_rows(painter, job, -1, by_rows);
    } else {
        if (may_weigh_pens) before_paint = painter;
        std::size_t scrolled = by_rows.size();
        paint_rows(painter, job, -1, by_rows);
        if (may_weigh_pens && by_rows.size() >= PEN_ORDER_BYTES) {
            PenPasses passes = pen_passes(before_paint, job);
            std::string by_pens = by_rows.substr(0, scrolled);
            int order[PEN_PASSES];
            pass_order(before_paint, passes, order);
            for (int step = 0; step < passes.count && passes.count > 1; ++step)
                paint_rows(before_paint, job, order[step], by_pens);
            if (passes.count > 1 && by_pens.size() < by_rows.size()) {
                // Both ways paint the same cells: only the terminal's state differs.
                painter.state = before_paint.state;
                by_rows.swap(by_pens);
            }
        }
    }
    out += by_rows;

    for (int row = 0; row < painter.view_rows; ++row)
        if (job.changed[row])
            std::memcpy(painter.painted[row], &memory.cells[painter.top + row][painter.left],
                        row_bytes);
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
