// What a terminal must show for a cell of the PC screen, as libvterm sees
// it: the glyph for each byte on the terminal and in the locale, and the
// colours and attributes for each PC attribute byte, with one table of PC
// colours to ANSI colours. For the end-to-end tests that compare the
// terminal with video memory or with a picture built by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_harness.h"

// The terminal's colour for each PC colour 0..7 (the PC counts blue, green,
// red; ANSI red, green, blue).
inline constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct TerminalLook {
    std::string term;
    std::string locale;
    int colours = 16;       // the entry's colours: 16 for 16 or more, 8, or 0 for none
    bool no_color = false;  // NO_COLOR set: a monochrome picture whatever the entry says
    bool utf8() const { return locale == "C.UTF-8"; }
    bool monochrome() const { return no_color || colours == 0; }
};

// For test names and messages.
void PrintTo(const TerminalLook& look, std::ostream* out);

// What a terminal shows for a CP437 byte of video memory: its Unicode glyph
// in a UTF-8 locale; otherwise the terminal's line-drawing character where
// its terminfo entry has one, or the ASCII stand-in.
char32_t expected_terminal_glyph(const std::string& term, bool utf8, std::uint8_t byte);
// The same for all 256 bytes.
std::vector<char32_t> expected_glyphs(const TerminalLook& look);

// The screen that bytes alone put on a fresh terminal of rows x columns, as
// PtySession::screen_text gives it: what a redraw shows on a terminal that
// had nothing on it.
std::string replayed_screen_text(const std::string& bytes, int rows = 25, int columns = 80);

// The bytes that show as a blank cell, whose foreground nobody sees.
bool is_blank_byte(std::uint8_t character);

// Empty when the terminal's cell shows the glyph in the PC attribute; else
// what differs. For a blank only the background counts: the painter may
// leave its foreground, bold and blink as they were.
std::string compare_cell(const TerminalLook& look, const ScreenCell& shown, char32_t glyph,
                         std::uint8_t attribute, bool blank);

// What a person sees of two cells alike: a blank shows only its background
// (and reverse), so its foreground, bold and blink do not count.
bool cells_look_alike(const ScreenCell& a, const ScreenCell& b);

// Empty when two terminals show the same cells and cursor; else the first
// cells that differ, and how many more.
std::string screen_differences(const PtySession& a, const PtySession& b);

// Waits until `a` shows a picture other than `last` (its screen and cursor),
// with the editing screen on it, and `b` shows the same; `last` becomes the
// picture `a` shows then. False when that never comes.
bool wait_until_alike(PtySession& a, PtySession& b, std::string& last);

// The terminal type `term` with the capabilities `removed` ("rep@, ech@, ")
// taken out, compiled as `name` into dir's terminfo directory.
bool compile_terminal_type(const ScratchDirectory& dir, const std::string& term,
                           const std::string& name, const std::string& description,
                           const std::string& removed);
