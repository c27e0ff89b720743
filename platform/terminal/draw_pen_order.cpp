// The order of a paint: row by row, or pen by pen.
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
#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal/cheapest.h"
#include "platform/terminal/draw_paint.h"

namespace {

// A paint of this many rows and bytes (row by row), a redraw, is weighed pen
// by pen too: a smaller one has too few pen changes to win back the motions,
// and is not worth painting twice. A redraw of this many rows goes pen by
// pen alone: there that way wins, and working out both would cost more than
// the bytes it saves.
constexpr int PEN_ORDER_ROWS = 4;
constexpr std::size_t PEN_ORDER_BYTES = 300;
constexpr int PEN_ONLY_ROWS = 16;

// The pens of a paint, in the order of its passes. A blank (not in reverse
// video) goes in the first pass whose pen has its background: its foreground
// does not show.
struct PenPasses {
    TerminalPen pens[PEN_PASSES];
    int count = 0;
};

// Whether a cell of this character and pen shows the same when painted
// with `with`.
bool shows_the_same(std::uint8_t character, const TerminalPen& pen, const TerminalPen& with) {
    if (shows_only_background(character, pen))
        return shows_only_background(character, with) && with.background == pen.background;
    return with == pen;
}

int pass_of(const Paint& paint, const PenPasses& passes, VideoCell cell) {
    const TerminalPen& pen = pen_of(paint, cell.attribute);
    for (int pass = 0; pass < passes.count; ++pass)
        if (shows_the_same(cell.character, pen, passes.pens[pass])) return pass;
    return -1;
}

// The pens the changed cells are painted with: the terminal's own first,
// then as they come; none (a count of 0) when there are too many. Notes in
// the paint which cell goes in which pass.
PenPasses pen_passes(Paint& paint) {
    const Painter& painter = *paint.painter;
    PenPasses passes;
    if (painter.state.pen_known) passes.pens[passes.count++] = painter.state.pen;
    for (int row = 0; row < painter.view_rows; ++row) {
        paint.row_passes[row] = 0;
        if (!paint.changed[row] || paint.settled[row]) continue;
        RowView view = row_view(paint, row);
        const VideoCell* source = view.source;
        int last_pass = -1;  // of the cell before
        for (int column = 0; column < painter.view_columns; ++column) {
            paint.pass[row][column] = -1;
            int left_pass = last_pass;
            last_pass = -1;
            if (!view.needs_paint(column)) continue;
            // A blank goes with the cell before it where it can: the blanks
            // between words stay with their words.
            VideoCell cell = source[column];
            const TerminalPen& pen = pen_of(paint, cell.attribute);
            bool with_left = left_pass >= 0 && shows_only_background(cell.character, pen) &&
                             shows_the_same(cell.character, pen, passes.pens[left_pass]);
            int pass = with_left ? left_pass : pass_of(paint, passes, cell);
            if (pass < 0) {
                if (passes.count == PEN_PASSES) return {};
                pass = passes.count;
                passes.pens[passes.count++] = pen;
            }
            paint.pass[row][column] = static_cast<std::int8_t>(pass);
            paint.row_passes[row] |= static_cast<std::uint8_t>(1U << pass);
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
int pass_order(const Paint& paint, const PenPasses& passes, int order[PEN_PASSES]) {
    const Painter& painter = *paint.painter;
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

// Paints the cells pen by pen, the passes in the order that reaches each
// pen cheapest. False, with nothing painted, where there is no such order:
// the cells have one pen, or more than PEN_PASSES.
bool paint_by_pens(Paint& paint, std::string& out) {
    PenPasses passes = pen_passes(paint);
    if (passes.count <= 1) return false;
    int order[PEN_PASSES];
    pass_order(paint, passes, order);
    for (int step = 0; step < passes.count; ++step)
        paint_rows(paint, order[step], out);
    return true;
}

// Row by row, and where that is a redraw, pen by pen as well, from the
// same start, keeping whichever is shorter. out holds what went before the
// paint (a scroll, an erase): both ways follow it.
void paint_both_ways(Paint& paint, std::string& out) {
    // Where the paint pen by pen starts from; on the heap, so that only a
    // paint that weighs both ways takes its pages.
    auto from_start = std::make_unique<Painter>(*paint.painter);
    std::size_t before = out.size();
    paint_rows(paint, -1, out);
    if (out.size() < PEN_ORDER_BYTES) return;
    Paint by_pens = paint;
    by_pens.painter = from_start.get();
    std::string bytes = out.substr(0, before);
    if (paint_by_pens(by_pens, bytes) && bytes.size() < out.size()) {
        // Both ways paint the same cells: only the terminal's state differs.
        paint.painter->state = from_start->state;
        out.swap(bytes);
    }
}

}  // namespace

void paint_in_order(Paint& paint, std::string& out) {
    const Painter& painter = *paint.painter;
    int rows_to_paint = 0;
    for (int row = 0; row < painter.view_rows; ++row)
        rows_to_paint += paint.changed[row] && !paint.settled[row] ? 1 : 0;
    bool may_weigh_pens =
        rows_to_paint >= PEN_ORDER_ROWS && painter.colour != PaintColour::colours16;
    if (!may_weigh_pens) {
        paint_rows(paint, -1, out);
    } else if (rows_to_paint < PEN_ONLY_ROWS) {
        paint_both_ways(paint, out);
    } else if (!paint_by_pens(paint, out)) {
        paint_rows(paint, -1, out);
    }
}
