// The glyph a terminal shows for a byte of video memory, as libvterm sees it.
#include "tests/e2e/terminal_glyphs.h"

#include <vterm.h>

#include "platform/text/cp437.h"
#include "tests/e2e/pty_harness.h"

namespace {

// What libvterm shows for a letter of the VT100 line-drawing set.
char32_t line_drawing_glyph(char letter) {
    VTerm* vterm = vterm_new(1, 4);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    vterm_screen_reset(screen, 1);
    std::string bytes = std::string("\x1b(0") + letter;
    vterm_input_write(vterm, bytes.data(), bytes.size());
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    vterm_free(vterm);
    return cell.chars[0];
}

// The terminal's character for a line-drawing letter, from its acsc pairs.
char acs_character(const std::string& acsc, char letter) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) return acsc[i + 1];
    return 0;
}

}  // namespace

char32_t expected_terminal_glyph(const std::string& term, bool utf8, std::uint8_t byte) {
    if (utf8) return cp437_to_unicode(byte);
    char letter = cp437_acs_letter(byte);
    char shown = letter != 0 ? acs_character(terminfo_string(term, "acsc"), letter) : 0;
    if (shown != 0) return line_drawing_glyph(shown);
    return static_cast<unsigned char>(cp437_ascii_fallback(byte));
}
