// Pens: how a PC attribute is shown on the terminal (colours, bold, reverse,
// blink), and the bytes that change the terminal's pen from one to another.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

// How PC attributes are shown.
enum class PaintColour : std::uint8_t {
    colours16,   // bright foregrounds as colours 8..15
    colours8,    // bright foregrounds as bold plus the base colour
    monochrome,  // video mode 7: bold, reverse and blink, no colours
};

// PC colour numbers (blue 1, red 4) to ANSI's (red 1, blue 4).
int pen_ansi_colour(int pc_colour);
// The pen that shows a PC attribute; attributes the terminal lacks are left out.
TerminalPen pen_for(std::uint8_t attribute, PaintColour colour, const TerminalCaps& caps);
// Colours when the terminal has them and the video mode is not monochrome.
PaintColour pen_colour_for(const TerminalCaps& caps, std::uint8_t video_mode);

// The bytes that take the terminal's pen from what state says to `to`.
std::string pen_change(const TerminalCaps& caps, TerminalState& state, const TerminalPen& to);
// What sgr0 leaves of the alternate character set: off where it says so,
// else as it was.
AcsMode pen_acs_after_reset(const TerminalCaps& caps, AcsMode before);

// pen_for of all 256 attributes, kept by its owner (a painter asks for a
// pen for every cell it considers), with what it was worked out for: the
// colour mode and the capabilities pen_for looks at.
struct PenTable {
    bool ready = false;
    PaintColour colour = PaintColour::colours16;
    bool sgr0 = false, bold = false, blink = false, rev = false;
    TerminalPen pens[256];
};
// The table's pens, by attribute, worked out again only where colour or
// those capabilities changed.
const TerminalPen* pen_table(PenTable& table, PaintColour colour, const TerminalCaps& caps);
