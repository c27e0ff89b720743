#include "platform/terminal/cursor_motion.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/terminal/cap_cache.h"
#include "platform/terminal/cheapest.h"
#include "platform/terminal/pens.h"

namespace {

// Longest run of one-step motions (cuf1, cud1 ...) worth considering.
constexpr int REPEAT_LIMIT = 12;

// A cursor motion is worked out from the sizes of its candidates, and only
// the one that wins is put together: a redraw weighs hundreds of them.
struct MotionPiece {
    std::string_view text;
    int times = 1;
    std::size_t size() const { return text.size() * static_cast<std::size_t>(times); }
};

struct Motion {
    MotionPiece pieces[3];
    int count = 0;
    std::size_t size() const {
        std::size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += pieces[i].size();
        return total;
    }
    void append_to(std::string& out) const {
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < pieces[i].times; ++k)
                out += pieces[i].text;
    }
};

// Along one axis: relative steps, a parameterised count, or an absolute place;
// scratch holds what the cache cannot.
bool axis_move(const TerminalCaps& caps, int from, int to, const std::string& step_forward,
               const std::string& step_back, CachedCap count_forward, CachedCap count_back,
               CachedCap absolute, MotionPiece& out, std::string (&scratch)[2]) {
    int distance = to - from;
    if (distance == 0) {
        out = {{}, 0};
        return true;
    }
    const std::string& step = distance > 0 ? step_forward : step_back;
    CachedCap count = distance > 0 ? count_forward : count_back;
    int steps = distance > 0 ? distance : -distance;
    Cheapest<MotionPiece> best;
    auto consider = [&](MotionPiece piece) { best.offer(piece, piece.size()); };
    // First, so that on a tie the steps win, as the simplest form.
    if (!step.empty() && steps <= REPEAT_LIMIT) consider({step, steps});
    if (!cap_cache_string(caps, count).empty())
        consider({cap_cache_format(caps, count, steps, scratch[0])});
    if (!cap_cache_string(caps, absolute).empty())
        consider({cap_cache_format(caps, absolute, to, scratch[1])});
    if (best.found) out = best.choice;
    return best.found;
}

bool vertical_move(const TerminalCaps& caps, int from, int to, MotionPiece& out,
                   std::string (&scratch)[2]) {
    return axis_move(caps, from, to, caps.cud1, caps.cuu1, CachedCap::cud, CachedCap::cuu,
                     CachedCap::vpa, out, scratch);
}

bool horizontal_move(const TerminalCaps& caps, int from, int to, MotionPiece& out,
                     std::string (&scratch)[2]) {
    return axis_move(caps, from, to, caps.cuf1, caps.cub1, CachedCap::cuf, CachedCap::cub,
                     CachedCap::hpa, out, scratch);
}

}  // namespace

std::string cursor_attributes_off(const TerminalCaps& caps, TerminalState& state) {
    bool attributes_on = !state.pen_known || state.pen.bold || state.pen.blink || state.pen.reverse;
    if (caps.msgr || !attributes_on || caps.sgr0.empty()) return {};
    state.pen = TerminalPen{};
    state.pen_known = true;
    state.acs = pen_acs_after_reset(caps, state.acs);
    return caps.sgr0;
}

std::string cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column) {
    std::string prefix = cursor_attributes_off(caps, state);
    if (state.known == CursorKnown::exactly && state.row == row && state.column == column)
        return prefix;

    std::string cup_scratch, hpa_scratch;
    std::string vertical_scratch[2], horizontal_scratch[2], from_start_scratch[2];
    Cheapest<Motion> best;
    auto consider = [&](const Motion& motion) { best.offer(motion, motion.size()); };
    std::string_view cup = cap_cache_cup(caps, row, column, cup_scratch);
    if (!cup.empty()) consider({{{cup}}, 1});
    if (row == 0 && column == 0 && !caps.home.empty()) consider({{{caps.home}}, 1});
    // From nowhere known, vpa puts the row and cr or hpa the column: to the
    // first column that is shorter than cup's two numbers.
    if (state.known == CursorKnown::nothing && !cap_cache_string(caps, CachedCap::vpa).empty()) {
        std::string_view vpa = cap_cache_format(caps, CachedCap::vpa, row, vertical_scratch[0]);
        MotionPiece from_start;
        if (!caps.cr.empty() && horizontal_move(caps, 0, column, from_start, from_start_scratch))
            consider({{{caps.cr}, from_start, {vpa}}, 3});
        if (!caps.hpa.empty()) {
            std::string_view hpa = cap_cache_format(caps, CachedCap::hpa, column, hpa_scratch);
            consider({{{hpa}, {vpa}}, 2});
        }
    }
    MotionPiece vertical;
    if (state.known != CursorKnown::nothing &&
        vertical_move(caps, state.row, row, vertical, vertical_scratch)) {
        // The horizontal part goes first: from the last column, where the
        // cursor may be waiting to wrap, only cr and hpa are safe.
        MotionPiece horizontal;
        if (state.known == CursorKnown::exactly &&
            horizontal_move(caps, state.column, column, horizontal, horizontal_scratch))
            consider({{horizontal, vertical}, 2});
        MotionPiece from_start;
        if (!caps.cr.empty() && horizontal_move(caps, 0, column, from_start, from_start_scratch))
            consider({{{caps.cr}, from_start, vertical}, 3});
        // With the column known, the first candidate has weighed hpa already.
        if (!caps.hpa.empty() && state.known != CursorKnown::exactly) {
            std::string_view hpa = cap_cache_format(caps, CachedCap::hpa, column, hpa_scratch);
            consider({{{hpa}, vertical}, 2});
        }
    }
    state.row = row;
    state.column = column;
    state.known = CursorKnown::exactly;
    std::string motion = std::move(prefix);
    if (best.found) best.choice.append_to(motion);
    return motion;
}
