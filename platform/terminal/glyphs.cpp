/*
 * Builds one table entry for each of the 256 video memory bytes, trying the requested set first
 * and falling back to a single ASCII character. Text from the code page and characters from the
 * terminal's capabilities are vetted before they are stored. No entry is left empty, and alternate
 * is set only where a line-drawing character was accepted.
 */
#include "platform/terminal/glyphs.h"

#include <cstddef>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace {

constexpr char32_t FIRST_C1 = 0x80;
constexpr char32_t LAST_C1 = 0x9F;

// The glyph's bytes are well-formed UTF-8 with no C0 or C1 control in them,
// so that nothing in them can act on the terminal.
bool harmless_utf8(std::string_view text) {
    if (text.empty()) return false;
    while (!text.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(text, code_point);
        if (length <= 0) return false;
        // C1 is tested on the decoded code point, since bytes 0x80 to 0x9F are ordinary
        // continuation bytes in UTF-8.
        if (code_point < CHAR_FIRST_PRINTABLE || code_point == CHAR_DEL ||
            (code_point >= FIRST_C1 && code_point <= LAST_C1))
            return false;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return true;
}

char ascii_stand_in(std::uint8_t byte) {
    char shown = cp437_ascii_fallback(byte);
    if (shown < CHAR_FIRST_PRINTABLE || shown > CHAR_LAST_PRINTABLE) return '?';
    return shown;
}

// The terminal's character for a VT100 line-drawing letter, 0 if it has none.
char acs_character(const TerminalCaps& caps, char letter) {
    if (letter == 0 || caps.smacs.empty()) return 0;
    // acsc holds pairs, letter then character, so "qx" maps q to x; an odd last byte is ignored.
    // The first match decides, even when its character is unusable.
    for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2) {
        if (caps.acsc[i] != letter) continue;
        char shown = caps.acsc[i + 1];
        if (shown <= CHAR_FIRST_PRINTABLE || shown > CHAR_LAST_PRINTABLE) return 0;
        return shown;
    }
    return 0;
}

}  // namespace

GlyphTable glyph_table(const TerminalCaps& caps, GlyphSet set) {
    GlyphTable table;
    // An int counter, because a std::uint8_t would wrap before reaching 256.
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
