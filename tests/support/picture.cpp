// What the terminal must show for a PC cell, as libvterm sees it.
#include "tests/support/picture.h"

#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ios>
#include <sstream>
#include <string>

#include "platform/text/cp437.h"

namespace {

// Judges terminal pictures for the tests in two ways: one cell against the PC character and
// attribute it stands for, or one live session against another. In the first, expected_glyphs
// works out the glyph for each byte and compare_cell tests glyph, colours and styles. In the
// second, wait_until_alike polls both sessions until screen_differences, built on
// cells_look_alike, finds nothing. Problems are returned as text, so an empty string means a
// match.
constexpr int ATTR_FOREGROUND = 0x0F;
constexpr int ATTR_BRIGHT = 0x08;
constexpr int ATTR_BLINKS = 0x80;
constexpr int BACKGROUND_SHIFT = 4;
constexpr int COLOUR_BITS = 7;
constexpr int LIGHT_GREY = 7;
constexpr int BRIGHT_ANSI = 8;

// What libvterm shows for a letter of the VT100 line-drawing set.
char32_t line_drawing_glyph(char letter) {
    VTerm* vterm = vterm_new(1, 4);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    vterm_screen_reset(screen, 1);
    // ESC ( 0 selects the line-drawing set, so a following q is stored as U+2500, not as a letter.
    std::string bytes = std::string("\x1b(0") + letter;
    vterm_input_write(vterm, bytes.data(), bytes.size());
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    // The cell was copied out, so its characters outlive the emulator.
    vterm_free(vterm);
    return cell.chars[0];
}

// The terminal's character for a line-drawing letter, from its acsc pairs.
char acs_character(const std::string& acsc, char letter) {
    // Letters sit at even offsets, each followed by its character; the bound skips an unpaired
    // last letter.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) return acsc[i + 1];
    return 0;
}

}  // namespace

// Without UTF-8 the line-drawing set comes first, and the ASCII fallback serves bytes that have no
// letter or whose letter is absent from the terminal's acsc.
char32_t expected_terminal_glyph(const std::string& term, bool utf8, std::uint8_t byte) {
    if (utf8) return cp437_to_unicode(byte);
    char letter = cp437_acs_letter(byte);
    char shown = letter != 0 ? acs_character(terminfo_string(term, "acsc"), letter) : 0;
    if (shown != 0) return line_drawing_glyph(shown);
    // The cast stops a negative char from widening into a huge code point.
    return static_cast<unsigned char>(cp437_ascii_fallback(byte));
}

void PrintTo(const TerminalLook& look, std::ostream* out) {
    *out << look.term << " " << look.locale << (look.no_color ? " NO_COLOR" : "");
}

std::vector<char32_t> expected_glyphs(const TerminalLook& look) {
    std::vector<char32_t> glyphs(256);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int value = 0; value < 256; ++value)
        glyphs[static_cast<std::size_t>(value)] =
            expected_terminal_glyph(look.term, look.utf8(), static_cast<std::uint8_t>(value));
    return glyphs;
}

std::string replayed_screen_text(const std::string& bytes, int rows, int columns) {
    VTerm* vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vterm, bytes.data(), bytes.size());
    std::string text;
    // A UTF-8 code point takes at most four bytes.
    std::vector<char> line(static_cast<std::size_t>(4 * columns));
    for (int row = 0; row < rows; ++row) {
        std::size_t length = vterm_screen_get_text(screen, line.data(), line.size(),
                                                   VTermRect{row, row + 1, 0, columns});
        // The clamp keeps the copy inside the buffer if the reported length is larger.
        std::string row_text(line.data(), std::min(length, line.size()));
        while (!row_text.empty() && row_text.back() == ' ')
            row_text.pop_back();
        // An empty row still adds its line end, so line numbers match screen rows.
        text += row_text + "\n";
    }
    vterm_free(vterm);
    return text;
}

bool is_blank_byte(std::uint8_t character) {
    return character == 0 || character == ' ' || character == 255;
}

// For a blank cell the foreground, bold and blink are not compared, since nothing is drawn with
// them; glyph, background and reverse still can be.
std::string compare_cell(const TerminalLook& look, const ScreenCell& shown, char32_t glyph,
                         std::uint8_t attribute, bool blank) {
    std::ostringstream problem;
    // A cell never written has code point 0 and counts as a space, so the expected glyph of a
    // blank must be a space.
    char32_t code_point = shown.code_point == 0 ? U' ' : shown.code_point;
    if (code_point != glyph)
        problem << "glyph U+" << std::hex << static_cast<std::uint32_t>(code_point) << " for U+"
                << static_cast<std::uint32_t>(glyph) << std::dec << "; ";
    int foreground = attribute & ATTR_FOREGROUND;
    // The mask drops the blink bit: 0x9E gives background 1, foreground 14, bright and blinking.
    int background = (attribute >> BACKGROUND_SHIFT) & COLOUR_BITS;
    bool bright = (foreground & ATTR_BRIGHT) != 0;
    bool blink = (attribute & ATTR_BLINKS) != 0;
    if (!look.monochrome()) {
        if (!shown.background.indexed || shown.background.index != PC_TO_ANSI[background])
            problem << "background " << shown.background.index << "; ";
        // Foreground 14 is colour 6 plus the bright bit: with 16 colours the index is
        // PC_TO_ANSI[6] + 8, with eight it is PC_TO_ANSI[6] and bold is expected.
        int ansi =
            PC_TO_ANSI[foreground & COLOUR_BITS] + (look.colours >= 16 && bright ? BRIGHT_ANSI : 0);
        // With eight colours brightness is bold.
        bool bold = look.colours == 8 && bright;
        if (!blank && (!shown.foreground.indexed || shown.foreground.index != ansi))
            problem << "foreground " << shown.foreground.index << " for " << ansi << "; ";
        if (!blank && shown.bold != bold) problem << "bold " << shown.bold << "; ";
        if (!blank && shown.blink != blink) problem << "blink " << shown.blink << "; ";
        if (shown.reverse) problem << "reverse; ";
    } else {
        // The monochrome adapter's attributes: bright is bold, and light on
        // dark is plain while dark on light grey is reverse video.
        if (!shown.foreground.is_default || !shown.background.is_default) problem << "coloured; ";
        if (!blank && shown.bold != bright) problem << "bold " << shown.bold << "; ";
        if (!blank && shown.blink != blink) problem << "blink " << shown.blink << "; ";
        // 0x70 must be reversed and 0x07 must not; an attribute such as 0x1E is neither, and its
        // reverse flag is left unchecked.
        bool reverse = background == LIGHT_GREY && (foreground & COLOUR_BITS) == 0;
        bool plain = background == 0 && (foreground & COLOUR_BITS) != 0;
        if ((reverse || plain) && shown.reverse != reverse)
            problem << "reverse " << shown.reverse << "; ";
    }
    return problem.str();
}

namespace {

bool same_colour(const CellColour& a, const CellColour& b) {
    return a.is_default == b.is_default && a.indexed == b.indexed && a.index == b.index &&
           a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

bool cells_look_alike(const ScreenCell& a, const ScreenCell& b) {
    bool a_blank = a.text.empty() || a.text == " ";
    bool b_blank = b.text.empty() || b.text == " ";
    // Tested before the blank shortcut because reverse video shows even on a space.
    if (a.reverse != b.reverse) return false;
    if (a_blank && b_blank) return same_colour(a.background, b.background);
    return a.text == b.text && same_colour(a.foreground, b.foreground) &&
           same_colour(a.background, b.background) && a.bold == b.bold && a.blink == b.blink &&
           a.underline == b.underline;
}

// The first session is reported as shown and the second as wanted; the second's size sets the
// cells visited.
std::string screen_differences(const PtySession& a, const PtySession& b) {
    constexpr int CELLS_NAMED = 8;
    std::ostringstream problems;
    if (!(a.cursor() == b.cursor())) problems << "cursor; ";
    int count = 0;
    for (int row = 0; row < b.rows(); ++row)
        for (int column = 0; column < b.columns(); ++column) {
            ScreenCell shown = a.cell(row, column);
            ScreenCell wanted = b.cell(row, column);
            if (cells_look_alike(shown, wanted)) continue;
            // Counting goes on past the limit: 11 differing cells give eight named and "3 more".
            if (++count <= CELLS_NAMED)
                problems << "row " << row << " column " << column << ": '" << shown.text << "' bg "
                         << shown.background.index << " for '" << wanted.text << "' bg "
                         << wanted.background.index << "; ";
        }
    if (count > CELLS_NAMED) problems << count - CELLS_NAMED << " more";
    return problems.str();
}

// Takes the previous picture in last and leaves the new one there, even on failure. A key that
// alters neither text nor cursor can't satisfy it.
bool wait_until_alike(PtySession& a, PtySession& b, std::string& last) {
    auto picture_of = [](const PtySession& session) {
        return session.screen_text() + std::to_string(session.cursor().row) + "," +
               std::to_string(session.cursor().column);
    };
    bool alike = a.wait_until([&] {
        // The wait runs on the first session, so the second has to be pumped here.
        b.pump(0);
        // Before a key takes effect both screens still agree, so the picture must also differ from
        // last; the prompt text keeps two empty screens from passing.
        return picture_of(a) != last && a.screen_text().find("Prompt #") != std::string::npos &&
               screen_differences(a, b).empty();
    });
    last = picture_of(a);
    return alike;
}

bool compile_terminal_type(const ScratchDirectory& dir, const std::string& term,
                           const std::string& name, const std::string& description,
                           const std::string& removed) {
    // Cancelled capabilities (name@) must stand before use= to override the inherited ones, and
    // removed must end with its own comma.
    write_bytes(dir.file("type.src"),
                name + "|" + term + " " + description + ",\n\t" + removed + "use=" + term + ",\n");
    // The -o option puts the compiled entry under the scratch directory, which a session finds
    // through TERMINFO.
    std::string command =
        "tic -x -o " + dir.file("terminfo") + " " + dir.file("type.src") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
