#include "platform/terminal/pens.h"

#include "platform/pc/pc.h"
#include "platform/terminal/cap_cache.h"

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

std::string colour_string(const TerminalCaps& caps, bool foreground, int ansi_colour) {
    std::string scratch;
    const std::string& ansi_form = foreground ? caps.setaf : caps.setab;
    if (!ansi_form.empty()) {
        CachedCap cap = foreground ? CachedCap::setaf : CachedCap::setab;
        return std::string(cap_cache_format(caps, cap, ansi_colour, scratch));
    }
    // setf and setb count in the PC's order; the mapping is its own inverse.
    int base = ansi_colour % BRIGHT_COLOUR_OFFSET;
    // The brightness offset is carried over unchanged: ANSI 12 has base 4, which maps to 1, and 1
    // + 8 gives PC colour 9.
    int pc_colour = PC_TO_ANSI[base] + (ansi_colour - base);
    CachedCap cap = foreground ? CachedCap::setf : CachedCap::setb;
    // Copied into a string of its own, because scratch ends with this call.
    return std::string(cap_cache_format(caps, cap, pc_colour, scratch));
}

}  // namespace

int pen_ansi_colour(int pc_colour) {
    return PC_TO_ANSI[pc_colour & PC_COLOUR_MASK] + (pc_colour & BRIGHT_COLOUR_OFFSET);
}

TerminalPen pen_for(std::uint8_t attribute, PaintColour colour, const TerminalCaps& caps) {
    TerminalPen pen;
    int foreground = attribute & ATTR_FOREGROUND_MASK;
    int background = (attribute & ATTR_BACKGROUND_MASK) >> BACKGROUND_SHIFT;
    bool bright = (attribute & ATTR_INTENSITY) != 0;
    // Attributes can only be switched off all together (sgr0).
    bool can_reset = !caps.sgr0.empty();
    // Without sgr0 a blink could never be ended, so it is not started; bold and reverse follow the
    // same rule.
    pen.blink = (attribute & ATTR_BLINK) != 0 && can_reset && !caps.blink.empty();
    switch (colour) {
        case PaintColour::colours16:
            pen.foreground = pen_ansi_colour(foreground);
            pen.background = pen_ansi_colour(background);
            break;
        case PaintColour::colours8:
            // Intensity is taken out of the colour number and shown as bold: foreground 14 becomes
            // 6, ANSI 3, plus bold, where colours16 gives 11.
            pen.foreground = pen_ansi_colour(foreground & PC_COLOUR_MASK);
            pen.background = pen_ansi_colour(background);
            pen.bold = bright && can_reset && !caps.bold.empty();
            break;
        case PaintColour::monochrome:
            pen.bold = bright && can_reset && !caps.bold.empty();
            // Black on light grey compares 170 with 0 and is reversed; light grey on black is not.
            pen.reverse =
                PC_LUMA[background] > PC_LUMA[foreground] && can_reset && !caps.rev.empty();
            break;
    }
    return pen;
}

PaintColour pen_colour_for(const TerminalCaps& caps, std::uint8_t video_mode) {
    // Either pair will do, but it must be complete: setaf with setb alone counts as no colour.
    bool can_colour =
        (!caps.setaf.empty() && !caps.setab.empty()) || (!caps.setf.empty() && !caps.setb.empty());
    if (video_mode == VIDEO_MODE_MONO || !can_colour || caps.colors < COLOURS_FOR_COLOUR)
        return PaintColour::monochrome;
    return caps.colors >= COLOURS_FOR_BRIGHT ? PaintColour::colours16 : PaintColour::colours8;
}

AcsMode pen_acs_after_reset(const TerminalCaps& caps, AcsMode before) {
    // Looks for rmacs inside the sgr0 string itself, as a reset that contains it also leaves the
    // alternate set.
    if (!caps.rmacs.empty() && caps.sgr0.find(caps.rmacs) != std::string::npos) return AcsMode::off;
    return before;
}

std::string pen_change(const TerminalCaps& caps, TerminalState& state, const TerminalPen& to) {
    std::string out;
    TerminalPen& from = state.pen;
    // A reset is needed when the pen is unknown, an attribute must go off, or a colour must return
    // to the default, which a negative number stands for.
    bool must_reset = !state.pen_known || (from.bold && !to.bold) || (from.blink && !to.blink) ||
                      (from.reverse && !to.reverse) ||
                      (to.foreground < 0 && from.foreground >= 0) ||
                      (to.background < 0 && from.background >= 0);
    if (must_reset && !caps.sgr0.empty()) {
        out += caps.sgr0;
        // from refers to state.pen, so clearing it makes the tests below send again whatever the
        // reset wiped out. Going from bold to plain with the same colours sends sgr0 and then both
        // colours.
        from = TerminalPen{};
        state.acs = pen_acs_after_reset(caps, state.acs);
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

const TerminalPen* pen_table(PenTable& table, PaintColour colour, const TerminalCaps& caps) {
    bool same = table.ready && table.colour == colour && table.sgr0 == !caps.sgr0.empty() &&
                table.bold == !caps.bold.empty() && table.blink == !caps.blink.empty() &&
                table.rev == !caps.rev.empty();
    if (same) return table.pens;
    table.ready = true;
    table.colour = colour;
    table.sgr0 = !caps.sgr0.empty();
    table.bold = !caps.bold.empty();
    table.blink = !caps.blink.empty();
    table.rev = !caps.rev.empty();
    for (int value = 0; value < 256; ++value)
        table.pens[value] = pen_for(static_cast<std::uint8_t>(value), colour, caps);
    return table.pens;
}
