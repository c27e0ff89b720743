// The screen painter: video memory to terminal bytes, changed cells only.
#include "platform/terminal/draw.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/text/cp437.h"

namespace {

constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int PC_COLOUR_MASK = 7;
constexpr int BACKGROUND_SHIFT = 4;
constexpr int BRIGHT_COLOUR_OFFSET = 8;
constexpr int COLOURS_FOR_BRIGHT = 16;
constexpr int COLOURS_FOR_COLOUR = 8;
// Brightness (luma, 0..255) of the 16 PC colours as a VGA shows them: on a
// monochrome screen a background lighter than its foreground is reverse video.
constexpr int PC_LUMA[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                             85, 105, 185, 204, 136, 155, 236, 255};
// Beyond this many cells, re-sending unchanged cells never beats a motion.
constexpr int RESEND_LIMIT = 12;
// Longest run of one-step motions (cuf1, cud1 ...) worth considering.
constexpr int REPEAT_LIMIT = 12;

constexpr std::uint8_t CHAR_NUL = 0;
constexpr std::uint8_t CHAR_NBSP = 255;
constexpr char ASCII_FIRST_PRINTABLE = 0x20;
constexpr char ASCII_LAST_PRINTABLE = 0x7E;
constexpr char32_t FIRST_C1 = 0x80;
constexpr char32_t LAST_C1 = 0x9F;
constexpr char32_t ASCII_DEL = 0x7F;

bool is_blank(std::uint8_t character) {
    return character == CHAR_NUL || character == CHAR_BLANK || character == CHAR_NBSP;
}

// The glyph's bytes are well-formed UTF-8 with no C0 or C1 control in them,
// so that nothing in them can act on the terminal.
bool harmless_utf8(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t code_point = 0;
        if (lead < 0x80) {
            length = 1;
            code_point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07u;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        if (code_point < static_cast<char32_t>(ASCII_FIRST_PRINTABLE) || code_point == ASCII_DEL ||
            (code_point >= FIRST_C1 && code_point <= LAST_C1))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

char ascii_stand_in(std::uint8_t byte) {
    char shown = cp437_ascii_fallback(byte);
    if (shown < ASCII_FIRST_PRINTABLE || shown > ASCII_LAST_PRINTABLE) return '?';
    return shown;
}

// The terminal's character for a VT100 line-drawing letter, 0 if it has none.
char acs_character(const TerminalCaps& caps, char letter) {
    if (letter == 0 || caps.smacs.empty()) return 0;
    for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2) {
        if (caps.acsc[i] != letter) continue;
        char shown = caps.acsc[i + 1];
        if (shown <= ASCII_FIRST_PRINTABLE || shown > ASCII_LAST_PRINTABLE) return 0;
        return shown;
    }
    return 0;
}

// The painter's cursor motions and colours, each formatted once: a redraw
// asks for hundreds, and terminfo works through its format anew on every
// call. An entry counts only for the painter reset it was made after, so
// that a reset forgets them all without touching them.
struct FormattedCap {
    std::uint32_t serial;
    bool held;  // in bytes; otherwise too long to hold, and formatted each time
    std::uint8_t length;
    char bytes[14];
};
constexpr int CACHED_COLOURS = 16;
struct FormattedCaps {
    FormattedCap cup[SCREEN_ROWS][SCREEN_COLUMNS];
    FormattedCap hpa[SCREEN_COLUMNS];
    FormattedCap vpa[SCREEN_ROWS];
    FormattedCap cuf[SCREEN_COLUMNS + 1];
    FormattedCap cub[SCREEN_COLUMNS + 1];
    FormattedCap cud[SCREEN_ROWS + 1];
    FormattedCap cuu[SCREEN_ROWS + 1];
    FormattedCap setaf[CACHED_COLOURS];
    FormattedCap setab[CACHED_COLOURS];
    FormattedCap setf[CACHED_COLOURS];
    FormattedCap setb[CACHED_COLOURS];
};
FormattedCaps formatted_caps;
std::uint32_t last_serial = 0;

// The painter at work, whose cache the formatting below fills; outside
// painter_paint there is none, and every string is formatted afresh.
Painter* painting = nullptr;

// One of the painter's parameterised capabilities, and the table of the
// cache that holds what it formats to, by parameter.
struct CachedFormat {
    const TerminalCaps& caps;
    const std::string& format;
    FormattedCap* entries;
    int count;
};

// The entry for this parameter, when it is the painter at work that formats
// one of its own capabilities; nullptr otherwise.
FormattedCap* cache_entry(const TerminalCaps& caps, FormattedCap* entries, int count, int index) {
    if (painting == nullptr || painting->caps != &caps || painting->serial == 0) return nullptr;
    return index >= 0 && index < count ? &entries[index] : nullptr;
}

// terminfo_format, kept in slot (if any) for the rest of this reset.
// The view is of the slot, or of scratch when the slot cannot hold it.
std::string_view through_cache(FormattedCap* slot, const std::string& format, int p1, int p2,
                               std::string& scratch) {
    if (slot != nullptr && slot->serial == painting->serial && slot->held)
        return {slot->bytes, slot->length};
    scratch = terminfo_format(format, p1, p2);
    if (slot != nullptr && slot->serial != painting->serial) {
        slot->serial = painting->serial;
        slot->held = scratch.size() <= sizeof slot->bytes;
        slot->length = static_cast<std::uint8_t>(slot->held ? scratch.size() : 0);
        std::memcpy(slot->bytes, scratch.data(), slot->length);
    }
    return scratch;
}

std::string_view formatted(const CachedFormat& cap, int parameter, std::string& scratch) {
    return through_cache(cache_entry(cap.caps, cap.entries, cap.count, parameter), cap.format,
                         parameter, 0, scratch);
}

std::string_view formatted_cup(const TerminalCaps& caps, int row, int column,
                               std::string& scratch) {
    bool on_screen = row >= 0 && row < SCREEN_ROWS;
    FormattedCap* slot =
        on_screen ? cache_entry(caps, formatted_caps.cup[row], SCREEN_COLUMNS, column) : nullptr;
    return through_cache(slot, caps.cup, row, column, scratch);
}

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

void keep_shorter(Motion& best, bool& found, const Motion& candidate) {
    if (!found || candidate.size() < best.size()) {
        best = candidate;
        found = true;
    }
}

// Along one axis: relative steps, a parameterised count, or an absolute place;
// scratch holds what the cache cannot.
bool axis_move(int from, int to, const std::string& step_forward, const std::string& step_back,
               const CachedFormat& count_forward, const CachedFormat& count_back,
               const CachedFormat& absolute, MotionPiece& out, std::string (&scratch)[2]) {
    int distance = to - from;
    if (distance == 0) {
        out = {{}, 0};
        return true;
    }
    const std::string& step = distance > 0 ? step_forward : step_back;
    const CachedFormat& count = distance > 0 ? count_forward : count_back;
    int steps = distance > 0 ? distance : -distance;
    bool found = false;
    MotionPiece best;
    auto consider = [&](std::string_view text) {
        if (!found || text.size() < best.size()) best = {text, 1};
        found = true;
    };
    if (!count.format.empty()) consider(formatted(count, steps, scratch[0]));
    if (!absolute.format.empty()) consider(formatted(absolute, to, scratch[1]));
    // On a tie the steps win, as the simplest form.
    bool by_steps = !step.empty() && steps <= REPEAT_LIMIT;
    if (by_steps && (!found || step.size() * static_cast<std::size_t>(steps) <= best.size())) {
        out = {step, steps};
        return true;
    }
    if (found) out = best;
    return found;
}

bool vertical_move(const TerminalCaps& caps, int from, int to, MotionPiece& out,
                   std::string (&scratch)[2]) {
    FormattedCaps& cache = formatted_caps;
    return axis_move(from, to, caps.cud1, caps.cuu1, {caps, caps.cud, cache.cud, SCREEN_ROWS + 1},
                     {caps, caps.cuu, cache.cuu, SCREEN_ROWS + 1},
                     {caps, caps.vpa, cache.vpa, SCREEN_ROWS}, out, scratch);
}

bool horizontal_move(const TerminalCaps& caps, int from, int to, MotionPiece& out,
                     std::string (&scratch)[2]) {
    FormattedCaps& cache = formatted_caps;
    return axis_move(from, to, caps.cuf1, caps.cub1,
                     {caps, caps.cuf, cache.cuf, SCREEN_COLUMNS + 1},
                     {caps, caps.cub, cache.cub, SCREEN_COLUMNS + 1},
                     {caps, caps.hpa, cache.hpa, SCREEN_COLUMNS}, out, scratch);
}

// What sgr0 leaves of the alternate character set: off where it says so,
// else as it was.
AcsMode acs_after_reset(const TerminalCaps& caps, AcsMode before) {
    if (!caps.rmacs.empty() && caps.sgr0.find(caps.rmacs) != std::string::npos) return AcsMode::off;
    return before;
}

std::string colour_string(const TerminalCaps& caps, bool foreground, int ansi_colour) {
    FormattedCaps& cache = formatted_caps;
    std::string scratch;
    const std::string& ansi_form = foreground ? caps.setaf : caps.setab;
    if (!ansi_form.empty()) {
        FormattedCap* entries = foreground ? cache.setaf : cache.setab;
        return std::string(
            formatted({caps, ansi_form, entries, CACHED_COLOURS}, ansi_colour, scratch));
    }
    // setf and setb count in the PC's order; the mapping is its own inverse.
    int base = ansi_colour % BRIGHT_COLOUR_OFFSET;
    int pc_colour = PC_TO_ANSI[base] + (ansi_colour - base);
    const std::string& pc_form = foreground ? caps.setf : caps.setb;
    FormattedCap* entries = foreground ? cache.setf : cache.setb;
    return std::string(formatted({caps, pc_form, entries, CACHED_COLOURS}, pc_colour, scratch));
}

// paint_pen_for of every attribute, worked out once for the capabilities
// it looks at, since the painter asks for it for every cell it considers;
// everything below that takes a Painter runs inside painter_paint.
struct PenTable {
    bool ready = false;
    PaintColour colour = PaintColour::colours16;
    bool sgr0 = false, bold = false, blink = false, rev = false;
    TerminalPen pens[256];
};
PenTable pen_table;

// Makes pen_table right for this painter; called once a paint.
void prepare_pens(const Painter& painter) {
    const TerminalCaps& caps = *painter.caps;
    PenTable& table = pen_table;
    bool same = table.ready && table.colour == painter.colour && table.sgr0 == !caps.sgr0.empty() &&
                table.bold == !caps.bold.empty() && table.blink == !caps.blink.empty() &&
                table.rev == !caps.rev.empty();
    if (same) return;
    table.ready = true;
    table.colour = painter.colour;
    table.sgr0 = !caps.sgr0.empty();
    table.bold = !caps.bold.empty();
    table.blink = !caps.blink.empty();
    table.rev = !caps.rev.empty();
    for (int value = 0; value < 256; ++value)
        table.pens[value] = paint_pen_for(static_cast<std::uint8_t>(value), painter.colour, caps);
}

// The pen of an attribute while a painter paints (prepare_pens has run).
const TerminalPen& pen_of(std::uint8_t attribute) {
    return pen_table.pens[attribute];
}

bool same_glyph(const Glyph& a, const Glyph& b) {
    return a.alternate == b.alternate && a.bytes.size() == b.bytes.size() &&
           (a.bytes.empty() || (a.bytes[0] == b.bytes[0] && a.bytes == b.bytes));
}

// The pen for a cell: for a blank only what shows (the background, reverse)
// has to match, so the foreground and bold stay as they are.
TerminalPen pen_for_cell(const TerminalState& state, VideoCell cell) {
    TerminalPen pen = pen_of(cell.attribute);
    if (is_blank(cell.character) && state.pen_known && !pen.reverse && !state.pen.reverse) {
        pen.foreground = state.pen.foreground;
        pen.bold = state.pen.bold;
        pen.blink = state.pen.blink;
    }
    return pen;
}

bool looks_alike(const Painter& painter, VideoCell shown, VideoCell wanted) {
    if (shown == wanted) return true;
    const Glyph& shown_glyph = (*painter.glyphs)[shown.character];
    const Glyph& wanted_glyph = (*painter.glyphs)[wanted.character];
    if (shown.character != wanted.character && !same_glyph(shown_glyph, wanted_glyph)) return false;
    const TerminalPen& shown_pen = pen_of(shown.attribute);
    const TerminalPen& wanted_pen = pen_of(wanted.attribute);
    if (is_blank(shown.character) && is_blank(wanted.character) && !shown_pen.reverse &&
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

void put_cell(const Painter& painter, TerminalState& state, VideoCell cell, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    TerminalPen pen = pen_for_cell(state, cell);
    if (!state.pen_known || !(state.pen == pen)) out += paint_pen_change(caps, state, pen);
    if (glyph.alternate && state.acs != AcsMode::on) {
        out += caps.smacs;
        state.acs = AcsMode::on;
    } else if (!glyph.alternate && state.acs != AcsMode::off && !caps.rmacs.empty()) {
        out += caps.rmacs;
        state.acs = AcsMode::off;
    }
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
    out += paint_cursor_move(caps, state, row, column - 1);
    put_cell(painter, state, corner, out);
    out += paint_cursor_move(caps, state, row, column - 1);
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
    by_motion = paint_cursor_move(caps, moved, row, column);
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

}  // namespace

int paint_ansi_colour(int pc_colour) {
    return PC_TO_ANSI[pc_colour & PC_COLOUR_MASK] + (pc_colour & BRIGHT_COLOUR_OFFSET);
}

TerminalPen paint_pen_for(std::uint8_t attribute, PaintColour colour, const TerminalCaps& caps) {
    TerminalPen pen;
    int foreground = attribute & ATTR_FOREGROUND_MASK;
    int background = (attribute & ATTR_BACKGROUND_MASK) >> BACKGROUND_SHIFT;
    bool bright = (attribute & ATTR_INTENSITY) != 0;
    // Attributes can only be switched off all together (sgr0).
    bool can_reset = !caps.sgr0.empty();
    pen.blink = (attribute & ATTR_BLINK) != 0 && can_reset && !caps.blink.empty();
    switch (colour) {
        case PaintColour::colours16:
            pen.foreground = paint_ansi_colour(foreground);
            pen.background = paint_ansi_colour(background);
            break;
        case PaintColour::colours8:
            pen.foreground = paint_ansi_colour(foreground & PC_COLOUR_MASK);
            pen.background = paint_ansi_colour(background);
            pen.bold = bright && can_reset && !caps.bold.empty();
            break;
        case PaintColour::monochrome:
            pen.bold = bright && can_reset && !caps.bold.empty();
            pen.reverse =
                PC_LUMA[background] > PC_LUMA[foreground] && can_reset && !caps.rev.empty();
            break;
    }
    return pen;
}

PaintColour paint_colour_for(const TerminalCaps& caps, std::uint8_t video_mode) {
    bool can_colour =
        (!caps.setaf.empty() && !caps.setab.empty()) || (!caps.setf.empty() && !caps.setb.empty());
    if (video_mode == VIDEO_MODE_MONO || !can_colour || caps.colors < COLOURS_FOR_COLOUR)
        return PaintColour::monochrome;
    return caps.colors >= COLOURS_FOR_BRIGHT ? PaintColour::colours16 : PaintColour::colours8;
}

std::string paint_pen_change(const TerminalCaps& caps, TerminalState& state,
                             const TerminalPen& to) {
    std::string out;
    TerminalPen& from = state.pen;
    bool must_reset = !state.pen_known || (from.bold && !to.bold) || (from.blink && !to.blink) ||
                      (from.reverse && !to.reverse) ||
                      (to.foreground < 0 && from.foreground >= 0) ||
                      (to.background < 0 && from.background >= 0);
    if (must_reset && !caps.sgr0.empty()) {
        out += caps.sgr0;
        from = TerminalPen{};
        state.acs = acs_after_reset(caps, state.acs);
    }
    state.pen_known = true;
    if (to.bold && !from.bold) out += caps.bold;
    if (to.blink && !from.blink) out += caps.blink;
    if (to.reverse && !from.reverse) out += caps.rev;
    if (to.foreground >= 0 && to.foreground != from.foreground)
        out += colour_string(caps, true, to.foreground);
    if (to.background >= 0 && to.background != from.background)
        out += colour_string(caps, false, to.background);
    from = to;
    return out;
}

GlyphTable paint_glyph_table(const TerminalCaps& caps, GlyphSet set) {
    GlyphTable table;
    for (int value = 0; value < static_cast<int>(table.size()); ++value) {
        auto byte = static_cast<std::uint8_t>(value);
        Glyph& glyph = table[byte];
        if (set == GlyphSet::utf8) {
            std::string_view text = cp437_glyph_utf8(byte);
            if (harmless_utf8(text)) glyph.bytes = text;
        } else if (set == GlyphSet::line_drawing) {
            char shown = acs_character(caps, cp437_acs_letter(byte));
            if (shown != 0) {
                glyph.bytes = std::string(1, shown);
                glyph.alternate = true;
            }
        }
        if (glyph.bytes.empty()) glyph.bytes = std::string(1, ascii_stand_in(byte));
    }
    return table;
}

int paint_follow(int origin, int view_size, int screen_size, int cursor) {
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

std::string paint_cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column) {
    std::string prefix;
    // Some terminals garble a motion made with attributes on.
    bool attributes_on = !state.pen_known || state.pen.bold || state.pen.blink || state.pen.reverse;
    if (!caps.msgr && attributes_on && !caps.sgr0.empty()) {
        prefix = caps.sgr0;
        state.pen = TerminalPen{};
        state.pen_known = true;
        state.acs = acs_after_reset(caps, state.acs);
    }
    if (state.known == CursorKnown::exactly && state.row == row && state.column == column)
        return prefix;

    std::string cup_scratch, hpa_scratch;
    std::string vertical_scratch[2], horizontal_scratch[2], from_start_scratch[2];
    Motion best;
    std::string_view cup = formatted_cup(caps, row, column, cup_scratch);
    bool found = !cup.empty();
    if (found) best = {{{cup}}, 1};
    if (row == 0 && column == 0 && !caps.home.empty())
        keep_shorter(best, found, {{{caps.home}}, 1});
    MotionPiece vertical;
    if (state.known != CursorKnown::nothing &&
        vertical_move(caps, state.row, row, vertical, vertical_scratch)) {
        // The horizontal part goes first: from the last column, where the
        // cursor may be waiting to wrap, only cr and hpa are safe.
        MotionPiece horizontal;
        if (state.known == CursorKnown::exactly &&
            horizontal_move(caps, state.column, column, horizontal, horizontal_scratch))
            keep_shorter(best, found, {{horizontal, vertical}, 2});
        MotionPiece from_start;
        if (!caps.cr.empty() && horizontal_move(caps, 0, column, from_start, from_start_scratch))
            keep_shorter(best, found, {{{caps.cr}, from_start, vertical}, 3});
        // With the column known, the first candidate has weighed hpa already.
        if (!caps.hpa.empty() && state.known != CursorKnown::exactly) {
            CachedFormat hpa{caps, caps.hpa, formatted_caps.hpa, SCREEN_COLUMNS};
            keep_shorter(best, found, {{{formatted(hpa, column, hpa_scratch)}, vertical}, 2});
        }
    }
    state.row = row;
    state.column = column;
    state.known = CursorKnown::exactly;
    std::string motion = std::move(prefix);
    if (found) best.append_to(motion);
    return motion;
}

void painter_reset(Painter& painter, int terminal_rows, int terminal_columns) {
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

void painter_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    painter_reset(painter, terminal_rows, terminal_columns);
    if (caps.clear.empty()) return;
    bool blanks_look_right = painter.colour == PaintColour::monochrome || caps.bce;
    TerminalPen clearing;
    if (blanks_look_right) {
        clearing.background = paint_pen_for(ATTR_DEFAULT, painter.colour, caps).background;
    }
    out += paint_pen_change(caps, painter.state, clearing);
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

void painter_follow_cursor(Painter& painter, const VideoMemory& memory) {
    painter.top = paint_follow(painter.top, painter.view_rows, SCREEN_ROWS, memory.cursor_row);
    painter.left =
        paint_follow(painter.left, painter.view_columns, SCREEN_COLUMNS, memory.cursor_column);
}

void painter_paint(Painter& painter, const VideoMemory& memory, std::string& out) {
    painting = &painter;
    prepare_pens(painter);
    bool rows_comparable = painter.painted_valid && painter.painted_top == painter.top &&
                           painter.painted_left == painter.left;
    auto row_bytes = static_cast<std::size_t>(painter.view_columns) * sizeof(VideoCell);
    for (int row = 0; row < painter.view_rows; ++row) {
        const VideoCell* source = &memory.cells[painter.top + row][painter.left];
        if (rows_comparable && std::memcmp(source, painter.painted[row], row_bytes) == 0) continue;
        const ShownCell* shown_row = painter.shown[row];
        const VideoCell* before = painter.painted[row];
        int columns = painter.view_columns;
        for (int column = 0; column < columns; ++column) {
            VideoCell wanted = source[column];
            // A cell that is as the last paint left it needs nothing: that
            // paint made the terminal show it, or found that it did.
            if (rows_comparable && wanted == before[column]) continue;
            const ShownCell& shown = shown_row[column];
            if (shown.known && (shown.cell == wanted || looks_alike(painter, shown.cell, wanted)))
                continue;
            if (corner_would_scroll(painter, row, column)) {
                paint_corner(painter, memory, row, column, out);
            } else {
                paint_cell(painter, memory, row, column, out);
            }
        }
        std::memcpy(painter.painted[row], source, row_bytes);
    }
    painter.painted_valid = true;
    painter.painted_top = painter.top;
    painter.painted_left = painter.left;
    int cursor_row = memory.cursor_row - painter.top;
    int cursor_column = memory.cursor_column - painter.left;
    if (cursor_row >= 0 && cursor_row < painter.view_rows && cursor_column >= 0 &&
        cursor_column < painter.view_columns)
        out += paint_cursor_move(*painter.caps, painter.state, cursor_row, cursor_column);
    painting = nullptr;
}
