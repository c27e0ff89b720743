// Scrolling and erasing.
//
// Where rows of the picture are rows the terminal already shows, a few rows
// further up or down (a screen that moves by a prompt, a view that follows
// the cursor), the terminal moves them itself: it scrolls a region of rows
// (csr with ind, ri, indn or rin, or il and dl within it; il and dl alone,
// in pairs, on a terminal without a region), and only the rows that came in
// are painted. The shift is found as any screen optimiser finds moved
// lines: by comparing the rows wanted with the rows shown. Where the rest of
// the picture becomes blank, ed erases it at once.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/terminal/cheapest.h"
#include "platform/terminal/cursor_motion.h"
#include "platform/terminal/draw_paint.h"

namespace {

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
std::uint64_t cell_key(const Paint& paint, VideoCell cell) {
    const TerminalPen& pen = pen_of(paint, cell.attribute);
    if (shows_only_background(cell.character, pen))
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

void hash_rows(const Paint& paint, RowHashes& hashes) {
    const Painter& painter = *paint.painter;
    for (int row = 0; row < painter.view_rows; ++row) {
        const VideoCell* source = view_row(paint, row);
        std::uint64_t wanted = HASH_START;
        std::uint64_t shown = HASH_START;
        for (int column = 0; column < painter.view_columns; ++column) {
            wanted = (wanted ^ cell_key(paint, source[column])) * HASH_STEP;
            const ShownCell& cell = painter.shown[row][column];
            if (!cell.known) shown = UNKNOWN_ROW;
            if (shown != UNKNOWN_ROW) shown = (shown ^ cell_key(paint, cell.cell)) * HASH_STEP;
        }
        hashes.wanted[row] = wanted | 1U;  // never UNKNOWN_ROW
        hashes.shown[row] = shown == UNKNOWN_ROW ? UNKNOWN_ROW : (shown | 1U);
    }
}

// Cells of a row that the terminal would not show as wanted if it showed
// there what its row `from` shows now (from = row: as things are).
int cells_between(const Paint& paint, int row, int from) {
    const Painter& painter = *paint.painter;
    const VideoCell* source = view_row(paint, row);
    int count = 0;
    for (int column = 0; column < painter.view_columns; ++column) {
        const ShownCell& there = painter.shown[from][column];
        if (!there.known || !looks_alike(paint, there.cell, source[column])) ++count;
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
Scroll find_scroll(const Paint& paint) {
    const Painter& painter = *paint.painter;
    RowHashes hashes;
    hash_rows(paint, hashes);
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
        now[row + 1] = now[row] + (same ? 0 : cells_between(paint, row, row));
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
                cost =
                    hashes.shown[from] == hashes.wanted[row] ? 0 : cells_between(paint, row, from);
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
void shift_shown(Paint& paint, const Scroll& scroll) {
    Painter& painter = *paint.painter;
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
        paint.moved[row] = true;
        paint.changed[row] = true;
        bool coming_in = row >= in_first && row < in_first + count;
        paint.settled[row] = !coming_in && cells_between(paint, row, row) == 0;
    }
}

// The row from which every row of the view is a blank the terminal can
// erase to, all in one background; view_rows when there is none. to_paint:
// about what painting them would cost instead, a row with cells to paint
// taking the cells or a motion and an el, whichever is less; changed: how
// many of them have cells to paint.
int blank_from(const Paint& paint, int& to_paint, int& changed) {
    const Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    int by_el =
        caps.el.empty() ? SCREEN_COLUMNS : static_cast<int>(caps.el.size()) + SCROLL_OVERHEAD_BYTES;
    to_paint = 0;
    changed = 0;
    int row = painter.view_rows;
    VideoCell first{};
    int background = 0;
    while (row > 0) {
        const VideoCell* source = view_row(paint, row - 1);
        if (row == painter.view_rows) {
            first = source[0];
            if (!erasable(paint, first)) break;
            background = pen_of(paint, first.attribute).background;
        }
        bool blank = true;
        for (int column = 0; column < painter.view_columns && blank; ++column)
            blank = source[column] == first ||
                    (erasable(paint, source[column]) &&
                     pen_of(paint, source[column].attribute).background == background);
        if (!blank) break;
        --row;
        if (!paint.changed[row]) continue;
        // Counted as far as an el would cost.
        int cells = 0;
        for (int column = 0; column < painter.view_columns && cells < by_el; ++column) {
            const ShownCell& now = painter.shown[row][column];
            if (!now.known || !looks_alike(paint, now.cell, source[column])) ++cells;
        }
        to_paint += cells;
        changed += cells > 0 ? 1 : 0;
    }
    return row;
}

}  // namespace

void scroll_moved_rows(Paint& paint, int changed_rows, std::string& out) {
    Painter& painter = *paint.painter;
    if (changed_rows < SCROLL_MIN_ROWS || !can_scroll(painter)) return;
    Scroll scroll = find_scroll(paint);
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
    shift_shown(paint, scroll);
}

void erase_blank_rest(Paint& paint, std::string& out) {
    Painter& painter = *paint.painter;
    const TerminalCaps& caps = *painter.caps;
    if (caps.ed.empty() && caps.clear.empty()) return;
    // ed erases the terminal's rows whole, down to its last.
    if (painter.view_columns != painter.terminal_columns ||
        painter.view_rows != painter.terminal_rows)
        return;
    int to_paint = 0;
    int changed = 0;
    int row = blank_from(paint, to_paint, changed);
    // clear erases from the top alone.
    if (changed < ERASE_MIN_ROWS || (caps.ed.empty() && row != 0)) return;
    VideoCell blank = view_row(paint, painter.view_rows - 1)[0];
    struct Candidate {
        std::string bytes;
        TerminalState leaves;
    };
    Cheapest<Candidate> best;
    if (!caps.ed.empty()) {
        // The pen after the motion: a motion may take attributes off with sgr0.
        Candidate by_ed{{}, painter.state};
        by_ed.bytes = cursor_move(caps, by_ed.leaves, row, 0);
        use_pen_for(paint, by_ed.leaves, blank, by_ed.bytes);
        by_ed.bytes += caps.ed;
        best.offer(by_ed, by_ed.bytes.size());
    }
    if (row == 0 && !caps.clear.empty()) {
        Candidate by_clear{{}, painter.state};
        use_pen_for(paint, by_clear.leaves, blank, by_clear.bytes);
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
        paint.moved[r] = true;
        paint.changed[r] = true;
        paint.settled[r] = true;
    }
}
