// The screen painter: video memory to terminal bytes, changed cells only.
#include "platform/terminal_paint.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"

namespace {

// Indexed by PC colour number and giving ANSI's: the blue and red bits trade places, so 1 (blue)
// becomes 4 and 6 (brown) becomes 3.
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

// These show as an empty cell, so pen_for_cell and looks_alike can ignore the foreground for them.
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
            // A continuation byte (0x80..0xBF) cannot lead a character, and 0xF8 and above lead
            // nothing in UTF-8.
            return false;
        }
        // A sequence cut short at the end of the text is refused before its missing bytes are
        // read.
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        // The decoded value is tested, not the bytes: C2 9B has no byte below 0x20, yet decodes to
        // U+009B, a C1 control, and is refused. The overlong form C0 9B decodes to 0x1B and fails
        // too.
        if (code_point < static_cast<char32_t>(ASCII_FIRST_PRINTABLE) || code_point == ASCII_DEL ||
            (code_point >= FIRST_C1 && code_point <= LAST_C1))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// The result is one printable ASCII byte whatever the fallback table says. Where char is signed,
// bytes from 0x80 up are negative and fail the first comparison.
char ascii_stand_in(std::uint8_t byte) {
    char shown = cp437_ascii_fallback(byte);
    if (shown < ASCII_FIRST_PRINTABLE || shown > ASCII_LAST_PRINTABLE) return '?';
    return shown;
}

// The terminal's character for a VT100 line-drawing letter, 0 if it has none.
char acs_character(const TerminalCaps& caps, char letter) {
    // Without smacs the alternate set cannot be switched on, so its characters are no use even
    // when acsc lists them.
    if (letter == 0 || caps.smacs.empty()) return 0;
    // acsc is read two characters at a time; an odd one left at the end has no partner and is
    // ignored.
    for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2) {
        if (caps.acsc[i] != letter) continue;
        char shown = caps.acsc[i + 1];
        if (shown <= ASCII_FIRST_PRINTABLE || shown > ASCII_LAST_PRINTABLE) return 0;
        return shown;
    }
    return 0;
}

std::string repeated(const std::string& step, int count) {
    std::string result;
    for (int i = 0; i < count; ++i)
        result += step;
    return result;
}

// On a tie the earlier candidate stays, so callers offer their preferred form first. The found
// flag is separate because an empty best may mean either "nothing yet" or a valid empty motion.
void keep_shorter(std::string& best, bool& found, std::string candidate) {
    if (!found || candidate.size() < best.size()) {
        best = std::move(candidate);
        found = true;
    }
}

// Along one axis: relative steps, a parameterised count, or an absolute place.
bool axis_move(int from, int to, const std::string& step_forward, const std::string& step_back,
               const std::string& count_forward, const std::string& count_back,
               const std::string& absolute, std::string& out) {
    // Starting from false makes the first candidate replace whatever out held, so a caller can
    // reuse one string for several attempts. When no candidate exists, out is left as it was and
    // the result is false.
    bool found = false;
    int distance = to - from;
    // Already in place: success with an empty string, which callers can join to the other axis's
    // motion.
    if (distance == 0) {
        out.clear();
        return true;
    }
    const std::string& step = distance > 0 ? step_forward : step_back;
    const std::string& count = distance > 0 ? count_forward : count_back;
    int steps = distance > 0 ? distance : -distance;
    // Going from column 5 to 8 with cuf1 as ESC [ C takes three steps, 9 bytes, and loses to a cuf
    // of ESC [ 3 C, 4 bytes. Single steps win when each is a single byte, as backspace is for
    // cub1.
    if (!step.empty() && steps <= REPEAT_LIMIT) keep_shorter(out, found, repeated(step, steps));
    if (!count.empty()) keep_shorter(out, found, terminal_caps_format(count, steps));
    if (!absolute.empty()) keep_shorter(out, found, terminal_caps_format(absolute, to));
    return found;
}

bool vertical_move(const TerminalCaps& caps, int from, int to, std::string& out) {
    return axis_move(from, to, caps.cud1, caps.cuu1, caps.cud, caps.cuu, caps.vpa, out);
}

bool horizontal_move(const TerminalCaps& caps, int from, int to, std::string& out) {
    return axis_move(from, to, caps.cuf1, caps.cub1, caps.cuf, caps.cub, caps.hpa, out);
}

// What sgr0 leaves of the alternate character set: off where it says so,
// else as it was.
AcsMode acs_after_reset(const TerminalCaps& caps, AcsMode before) {
    // An sgr0 of ESC ( B ESC [ m contains an rmacs of ESC ( B, so resetting the pen also leaves
    // line drawing. Missing this would make put_cell skip an smacs that it needs.
    if (!caps.rmacs.empty() && caps.sgr0.find(caps.rmacs) != std::string::npos) return AcsMode::off;
    return before;
}

std::string colour_string(const TerminalCaps& caps, bool foreground, int ansi_colour) {
    const std::string& ansi_form = foreground ? caps.setaf : caps.setab;
    if (!ansi_form.empty()) return terminal_caps_format(ansi_form, ansi_colour);
    // setf and setb count in the PC's order; the mapping is its own inverse.
    int base = ansi_colour % BRIGHT_COLOUR_OFFSET;
    // The bright offset is taken off for the table and put back after: ANSI 12 (bright blue) has
    // base 4, which maps to 1, and 1 + 8 gives PC colour 9.
    int pc_colour = PC_TO_ANSI[base] + (ansi_colour - base);
    return terminal_caps_format(foreground ? caps.setf : caps.setb, pc_colour);
}

// The pen for a cell: for a blank only what shows (the background, reverse)
// has to match, so the foreground and bold stay as they are.
TerminalPen pen_for_cell(const Painter& painter, const TerminalState& state, VideoCell cell) {
    TerminalPen pen = paint_pen_for(cell.attribute, painter.colour, *painter.caps);
    // Taking over the current foreground, bold and blink saves a pen change, often an sgr0 and the
    // colours after it. With reverse in either pen the foreground can be what fills the cell, so
    // the exact pen is kept.
    if (is_blank(cell.character) && state.pen_known && !pen.reverse && !state.pen.reverse) {
        pen.foreground = state.pen.foreground;
        pen.bold = state.pen.bold;
        pen.blink = state.pen.blink;
    }
    return pen;
}

// Compares what two cells come to on this terminal, not their codes. In monochrome, attributes
// 0x07 and 0x02 both give the plain pen, so a change from one to the other sends nothing.
bool looks_alike(const Painter& painter, VideoCell shown, VideoCell wanted) {
    if (shown == wanted) return true;
    const Glyph& shown_glyph = (*painter.glyphs)[shown.character];
    const Glyph& wanted_glyph = (*painter.glyphs)[wanted.character];
    if (shown_glyph.bytes != wanted_glyph.bytes || shown_glyph.alternate != wanted_glyph.alternate)
        return false;
    TerminalPen shown_pen = paint_pen_for(shown.attribute, painter.colour, *painter.caps);
    TerminalPen wanted_pen = paint_pen_for(wanted.attribute, painter.colour, *painter.caps);
    if (is_blank(shown.character) && is_blank(wanted.character) && !shown_pen.reverse &&
        !wanted_pen.reverse)
        return shown_pen.background == wanted_pen.background;
    return shown_pen == wanted_pen;
}

// Where the cursor is after a glyph went into the terminal's last column.
void after_last_column(const Painter& painter, TerminalState& state) {
    // With margins off, without am, or with xenl the cursor is still on the same row, so
    // row-relative motions remain possible. A terminal that wraps at once has already left the row
    // and may have scrolled, so paint_cursor_move then has only cup and home to choose from.
    const TerminalCaps& caps = *painter.caps;
    state.known = (painter.margins_off || !caps.am || caps.xenl) ? CursorKnown::row_only
                                                                 : CursorKnown::nothing;
}

// Appends one cell's bytes at the cursor and brings state into line with them. It does not move
// the cursor first and counts each glyph as one column wide.
void put_cell(const Painter& painter, TerminalState& state, VideoCell cell, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    const Glyph& glyph = (*painter.glyphs)[cell.character];
    // The pen goes before the character set: a pen change may send sgr0, which can switch line
    // drawing off, and state.acs must reflect that before it is tested.
    out += paint_pen_change(caps, state, pen_for_cell(painter, state, cell));
    // An unknown character set counts as the wrong one both ways, so the first glyph settles it.
    if (glyph.alternate && state.acs != AcsMode::on) {
        out += caps.smacs;
        state.acs = AcsMode::on;
    } else if (!glyph.alternate && state.acs != AcsMode::off && !caps.rmacs.empty()) {
        out += caps.rmacs;
        state.acs = AcsMode::off;
    }
    out += glyph.bytes;
    // Without an exact position there is no column to advance; the glyph is still written.
    if (state.known != CursorKnown::exactly) return;
    if (state.column + 1 < painter.terminal_columns) {
        ++state.column;
    } else {
        after_last_column(painter, state);
    }
}

// row and column count from the corner of the view; painter.top and painter.left shift them into
// video memory. With top at 1, view row 23 shows memory row 24.
VideoCell wanted_cell(const Painter& painter, const VideoMemory& memory, int row, int column) {
    return memory.cells[painter.top + row][painter.left + column];
}

// True only where the view reaches the terminal's own last cell. On a terminal larger than the
// 80x25 screen no painted cell meets this test.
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
    // Nothing is recorded in painter.shown on this way out, so a corner that still differs is
    // tried again at the next paint.
    if (column == 0 || !can_insert) return;
    VideoCell corner = wanted_cell(painter, memory, row, column);
    VideoCell neighbour = wanted_cell(painter, memory, row, column - 1);
    TerminalState& state = painter.state;
    // On an 80-column terminal the corner's glyph is first written in column 78; inserting the
    // neighbour there then pushes it into column 79.
    out += paint_cursor_move(caps, state, row, column - 1);
    put_cell(painter, state, corner, out);
    out += paint_cursor_move(caps, state, row, column - 1);
    if (!caps.ich1.empty() || !caps.ich.empty()) {
        out += !caps.ich1.empty() ? caps.ich1 : terminal_caps_format(caps.ich, 1);
        put_cell(painter, state, neighbour, out);
    } else {
        out += caps.smir;
        put_cell(painter, state, neighbour, out);
        // Insert mode has to end after this one glyph, or every later cell would push its row to
        // the right instead of overwriting.
        out += caps.rmir;
    }
    // Both cells were rewritten, so both are recorded, even if only the corner had changed.
    painter.shown[row][column - 1] = {neighbour, true};
    painter.shown[row][column] = {corner, true};
}

// One changed cell: reached by a cursor motion or, when that is dearer, by
// writing the unchanged cells between the cursor and it once more.
void paint_cell(Painter& painter, const VideoMemory& memory, int row, int column,
                std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    VideoCell wanted = wanted_cell(painter, memory, row, column);

    // Each way is tried on its own copy of the state, since building the bytes alters it; only the
    // winner's copy goes back into the painter.
    TerminalState moved = painter.state;
    std::string by_motion = paint_cursor_move(caps, moved, row, column);
    put_cell(painter, moved, wanted, by_motion);

    const TerminalState& now = painter.state;
    // Resending works only from a known column further left on the same row, because writing moves
    // the cursor rightwards.
    if (now.known == CursorKnown::exactly && now.row == row && now.column < column &&
        column - now.column <= RESEND_LIMIT) {
        TerminalState resent = now;
        std::string by_resending;
        for (int k = now.column; k < column; ++k)
            put_cell(painter, resent, wanted_cell(painter, memory, row, k), by_resending);
        put_cell(painter, resent, wanted, by_resending);
        // Both strings include the target cell and any pen changes on the way, so the totals
        // compare fairly; a tie goes to the motion. With an unchanged pen, two ASCII cells cost 2
        // bytes where a cuf of ESC [ 2 C costs 4.
        if (by_resending.size() < by_motion.size()) {
            for (int k = now.column; k < column; ++k)
                painter.shown[row][k] = {wanted_cell(painter, memory, row, k), true};
            // The resent cells come from current video memory, which may differ from what was
            // recorded while looking the same, so their records are renewed.
            by_motion = std::move(by_resending);
            moved = resent;
        }
    }
    out += by_motion;
    painter.state = moved;
    painter.shown[row][column] = {wanted, true};
}

}  // namespace

int paint_ansi_colour(int pc_colour) {
    // The low three bits are translated and the bright bit is carried over: PC 9 (bright blue)
    // becomes 4 + 8 = 12.
    return PC_TO_ANSI[pc_colour & PC_COLOUR_MASK] + (pc_colour & BRIGHT_COLOUR_OFFSET);
}

// Turns a PC attribute byte into the pen this terminal can really draw. Bold, blink and reverse
// are granted only when the terminal has them and sgr0 can end them, so paint_pen_change is not
// asked for an attribute it could not take back.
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
            // With 16 colours brightness is part of the colour number, so bold stays off.
            pen.foreground = paint_ansi_colour(foreground);
            pen.background = paint_ansi_colour(background);
            break;
        case PaintColour::colours8:
            // Only numbers 0..7 exist here, so the bright bit is masked off and bold carries it
            // instead.
            pen.foreground = paint_ansi_colour(foreground & PC_COLOUR_MASK);
            pen.background = paint_ansi_colour(background);
            pen.bold = bright && can_reset && !caps.bold.empty();
            break;
        case PaintColour::monochrome:
            pen.bold = bright && can_reset && !caps.bold.empty();
            // Attribute 0x70 has background 7 (luma 170) over foreground 0 (luma 0) and is shown
            // reversed; 0x07 is the other way round and is not. Both colours stay at -1, the
            // terminal's own.
            pen.reverse =
                PC_LUMA[background] > PC_LUMA[foreground] && can_reset && !caps.rev.empty();
            break;
    }
    return pen;
}

PaintColour paint_colour_for(const TerminalCaps& caps, std::uint8_t video_mode) {
    bool can_colour =
        (!caps.setaf.empty() && !caps.setab.empty()) || (!caps.setf.empty() && !caps.setb.empty());
    // A complete pair is needed, setaf with setab or setf with setb; one half alone could not draw
    // both parts of a cell.
    if (video_mode == VIDEO_MODE_MONO || !can_colour || caps.colors < COLOURS_FOR_COLOUR)
        return PaintColour::monochrome;
    // A terminal with more than 16 colours, such as 256, is also driven with the first 16.
    return caps.colors >= COLOURS_FOR_BRIGHT ? PaintColour::colours16 : PaintColour::colours8;
}

// Returns the bytes that turn the pen in state into the wanted one, and records the new pen there.
// The caller has to send them, or state no longer matches the terminal.
std::string paint_pen_change(const TerminalCaps& caps, TerminalState& state,
                             const TerminalPen& to) {
    std::string out;
    TerminalPen& from = state.pen;
    // Single attributes have no off string here, and neither has a return to the terminal's own
    // colours (-1), so each such change needs a full sgr0.
    bool must_reset = !state.pen_known || (from.bold && !to.bold) || (from.blink && !to.blink) ||
                      (from.reverse && !to.reverse) ||
                      (to.foreground < 0 && from.foreground >= 0) ||
                      (to.background < 0 && from.background >= 0);
    if (must_reset && !caps.sgr0.empty()) {
        out += caps.sgr0;
        // After the reset the old pen counts as blank, so the lines below send again whatever is
        // still wanted: bold red to plain red gives sgr0 and then the red foreground once more.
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
    // from refers to state.pen, so this assignment is what records the new pen.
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
                // put_cell goes by this flag to switch the alternate set on before the byte and
                // off again before the next ordinary glyph.
                glyph.alternate = true;
            }
        }
        if (glyph.bytes.empty()) glyph.bytes = std::string(1, ascii_stand_in(byte));
    }
    return table;
}

// Finds where the view starts along one axis, moving it no further than the cursor requires. With
// 40 of 80 columns and origin 0, a cursor at 50 gives 50 - 40 + 1 = 11; going back to 45 leaves it
// at 11, and reaching 39 returns it to 0.
int paint_follow(int origin, int view_size, int screen_size, int cursor) {
    // The top-left corner is where the title and the first fields are: go
    // back there whenever the cursor fits in it.
    if (cursor < view_size) return 0;
    // A view as large as the screen has nothing to scroll, so the only origin is 0.
    int last_origin = std::max(0, screen_size - view_size);
    origin = std::clamp(origin, 0, last_origin);
    if (cursor < origin) {
        origin = cursor;
    } else if (cursor >= origin + view_size) {
        origin = cursor - view_size + 1;
    }
    return std::clamp(origin, 0, last_origin);
}

// Picks the shortest known way to a place, counted in bytes, and sets state as if it had been
// sent. row and column are the terminal's, counted from 0.
std::string paint_cursor_move(const TerminalCaps& caps, TerminalState& state, int row, int column) {
    std::string prefix;
    // Some terminals garble a motion made with attributes on.
    bool attributes_on = !state.pen_known || state.pen.bold || state.pen.blink || state.pen.reverse;
    if (!caps.msgr && attributes_on && !caps.sgr0.empty()) {
        prefix = caps.sgr0;
        // sgr0 drops the colours along with the attributes; recording the blank pen makes the next
        // put_cell send them again. An unknown pen is treated as having attributes on.
        state.pen = TerminalPen{};
        state.pen_known = true;
        state.acs = acs_after_reset(caps, state.acs);
    }
    // The prefix is returned even when no motion is needed, because state already says that the
    // reset happened.
    if (state.known == CursorKnown::exactly && state.row == row && state.column == column)
        return prefix;

    // cup goes first, as it works from anywhere and wins ties. The relative ways below need at
    // least a known row.
    std::string best = terminal_caps_format(caps.cup, row, column);
    bool found = !best.empty();
    if (row == 0 && column == 0 && !caps.home.empty()) keep_shorter(best, found, caps.home);
    std::string vertical;
    if (state.known != CursorKnown::nothing && vertical_move(caps, state.row, row, vertical)) {
        // The horizontal part goes first: from the last column, where the
        // cursor may be waiting to wrap, only cr and hpa are safe.
        std::string horizontal;
        if (state.known == CursorKnown::exactly &&
            horizontal_move(caps, state.column, column, horizontal))
            keep_shorter(best, found, horizontal + vertical);
        // cr gives a known column 0 even when only the row is known. From row 5, column 40 to row
        // 6, column 0, cr and a one-byte cud1 take 2 bytes, while a cup of ESC [ 7 ; 1 H takes 6.
        if (!caps.cr.empty() && horizontal_move(caps, 0, column, horizontal))
            keep_shorter(best, found, caps.cr + horizontal + vertical);
        if (!caps.hpa.empty())
            keep_shorter(best, found, terminal_caps_format(caps.hpa, column) + vertical);
    }
    state.row = row;
    state.column = column;
    state.known = CursorKnown::exactly;
    return prefix + best;
}

// Forgets what the terminal shows and where its cursor and pen are, so the next painter_paint
// writes the whole view. It sends nothing itself and keeps top and left as far as the new size
// allows.
void painter_reset(Painter& painter, int terminal_rows, int terminal_columns) {
    // A reported size of 0 becomes 1, so the view has at least one cell.
    painter.terminal_rows = std::max(1, terminal_rows);
    painter.terminal_columns = std::max(1, terminal_columns);
    painter.view_rows = std::min(painter.terminal_rows, SCREEN_ROWS);
    painter.view_columns = std::min(painter.terminal_columns, SCREEN_COLUMNS);
    // After the terminal grows, an old origin could put the view's far edge outside video memory;
    // this pulls it back.
    painter.top = std::clamp(painter.top, 0, SCREEN_ROWS - painter.view_rows);
    painter.left = std::clamp(painter.left, 0, SCREEN_COLUMNS - painter.view_columns);
    for (auto& row : painter.shown)
        for (auto& cell : row)
            cell = {{CHAR_BLANK, ATTR_DEFAULT}, false};
    painter.state = TerminalState{};
}

void painter_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out) {
    const TerminalCaps& caps = *painter.caps;
    painter_reset(painter, terminal_rows, terminal_columns);
    // Without a clear string the cells stay unknown, and painter_paint overwrites each one
    // instead.
    if (caps.clear.empty()) return;
    // A terminal without bce clears to its own background, which may not be the PC's. In
    // monochrome the pen uses the terminal's own background anyway, so the two agree.
    bool blanks_look_right = painter.colour == PaintColour::monochrome || caps.bce;
    TerminalPen clearing;
    if (blanks_look_right) {
        clearing.background = paint_pen_for(ATTR_DEFAULT, painter.colour, caps).background;
    }
    // The pen must be set before clear goes out, because a bce terminal fills with the background
    // current at that moment.
    out += paint_pen_change(caps, painter.state, clearing);
    // From here on the painter knows which character set is in use.
    if (painter.state.acs == AcsMode::unknown && !caps.rmacs.empty()) {
        out += caps.rmacs;
        painter.state.acs = AcsMode::off;
    }
    out += caps.clear;
    // clear also homes the cursor, which gives the first exact position after the reset.
    painter.state.row = 0;
    painter.state.column = 0;
    painter.state.known = CursorKnown::exactly;
    // If the cleared cells may have the wrong background they stay unknown, so blanks are painted
    // over them too.
    if (!blanks_look_right) return;
    for (auto& row : painter.shown)
        for (auto& cell : row)
            cell = {{CHAR_BLANK, ATTR_DEFAULT}, true};
}

// Only moves the origin. painter.shown is indexed by place on the terminal, so the next
// painter_paint compares each place with the memory cell now behind it and redraws those that
// differ; call this before it.
void painter_follow_cursor(Painter& painter, const VideoMemory& memory) {
    painter.top = paint_follow(painter.top, painter.view_rows, SCREEN_ROWS, memory.cursor_row);
    painter.left =
        paint_follow(painter.left, painter.view_columns, SCREEN_COLUMNS, memory.cursor_column);
}

// Appends to out the bytes that bring the view up to date, going row by row from the left, so that
// neighbouring changes usually need no motion between them.
void painter_paint(Painter& painter, const VideoMemory& memory, std::string& out) {
    for (int row = 0; row < painter.view_rows; ++row) {
        for (int column = 0; column < painter.view_columns; ++column) {
            const ShownCell& shown = painter.shown[row][column];
            VideoCell wanted = wanted_cell(painter, memory, row, column);
            // An unknown cell is painted even if its record happens to match, since the record
            // says nothing about the terminal then.
            if (shown.known && looks_alike(painter, shown.cell, wanted)) continue;
            if (corner_would_scroll(painter, row, column)) {
                paint_corner(painter, memory, row, column, out);
            } else {
                paint_cell(painter, memory, row, column, out);
            }
        }
    }
    // The cursor is placed last, because painting leaves it behind the last cell written. If it
    // lies outside the view it is not moved.
    int cursor_row = memory.cursor_row - painter.top;
    int cursor_column = memory.cursor_column - painter.left;
    if (cursor_row >= 0 && cursor_row < painter.view_rows && cursor_column >= 0 &&
        cursor_column < painter.view_columns)
        out += paint_cursor_move(*painter.caps, painter.state, cursor_row, cursor_column);
}
