// Code page 437: the glyph table, the way back from Unicode, the stand-ins for
// lesser terminals, and outside text made safe to show.
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/text/locale_text.h"
#include "platform/text/utf8.h"

namespace {

// The expected text is UTF-8, so one glyph may be several bytes long.
struct GlyphCase {
    std::uint8_t byte;
    const char* utf8;
};

// Spread over the table, so that a row out of step shows.
constexpr GlyphCase GLYPH_CASES[] = {
    {0, " "},   {1, "☺"},   {2, "☻"},   {7, "•"},        {13, "♪"},  {20, "¶"},  {21, "§"},
    {27, "←"},  {31, "▼"},  {32, " "},  {65, "A"},       {126, "~"}, {127, "⌂"}, {128, "Ç"},
    {143, "Å"}, {144, "É"}, {155, "¢"}, {158, "₧"},      {159, "ƒ"}, {168, "¿"}, {169, "⌐"},
    {175, "»"}, {176, "░"}, {179, "│"}, {186, "║"},      {191, "┐"}, {192, "└"}, {201, "╔"},
    {205, "═"}, {206, "╬"}, {217, "┘"}, {218, "┌"},      {219, "█"}, {223, "▀"}, {224, "α"},
    {225, "ß"}, {230, "µ"}, {239, "∩"}, {240, "≡"},      {249, "∙"}, {250, "·"}, {251, "√"},
    {252, "ⁿ"}, {253, "²"}, {254, "■"}, {255, "\u00A0"},
};

TEST(Cp437, GlyphTableSpotChecks) {
    for (const GlyphCase& c : GLYPH_CASES) {
        EXPECT_EQ(cp437_glyph_utf8(c.byte), c.utf8) << "byte " << int(c.byte);
    }
}

// Ties the two tables together: the UTF-8 text of each byte must decode to the code point given
// for that byte. A step equal to the whole length means the text is exactly one character.
TEST(Cp437, Utf8GlyphsMatchCodePoints) {
    for (int byte = 0; byte < 256; ++byte) {
        auto b = static_cast<std::uint8_t>(byte);
        std::string_view glyph = cp437_glyph_utf8(b);
        char32_t decoded = 0;
        ASSERT_EQ(utf8_next(glyph, decoded), static_cast<int>(glyph.size())) << byte;
        EXPECT_EQ(decoded, cp437_to_unicode(b)) << byte;
    }
}

TEST(Cp437, EveryUniqueGlyphLeadsBackToItsByte) {
    // Counts how many bytes lead to each code point, because the way back is only certain for a
    // glyph with a single byte.
    std::map<char32_t, int> uses;
    for (int byte = 0; byte < 256; ++byte)
        ++uses[cp437_to_unicode(static_cast<std::uint8_t>(byte))];
    int shared = 0;
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
        if (uses[glyph] > 1) {
            // Counts bytes, not glyphs, so one pair that shares a glyph adds 2.
            ++shared;
            continue;
        }
        EXPECT_EQ(cp437_from_unicode(glyph), byte);
    }
    // Only 0 and the space share a glyph; a second pair would be a typing slip.
    EXPECT_EQ(shared, 2);
    // Of the two bytes shown as a blank, the way back must choose 32, not 0.
    EXPECT_EQ(cp437_from_unicode(U' '), 32);
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    EXPECT_EQ(cp437_from_unicode(U'β'), 225);  // written for the sharp s
    EXPECT_EQ(cp437_from_unicode(0x85), -1);   // a C1 control
}

// The letters are those of the terminfo alternate character set. It has single lines only, so
// double ones borrow the same letter: 196 and 205 both give 'q'. A 0 means that the byte has no
// letter.
TEST(Cp437, LineDrawingLetters) {
    struct Case {
        std::uint8_t byte;
        char letter;
    };
    constexpr Case CASES[] = {
        {196, 'q'}, {179, 'x'}, {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {195, 't'},
        {180, 'u'}, {193, 'v'}, {194, 'w'}, {197, 'n'}, {205, 'q'}, {186, 'x'}, {201, 'l'},
        {187, 'k'}, {200, 'm'}, {188, 'j'}, {206, 'n'}, {176, 'a'}, {178, 'a'}, {219, '0'},
        {248, 'f'}, {241, 'g'}, {65, 0},    {130, 0},   {220, 0},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(cp437_acs_letter(c.byte), c.letter) << int(c.byte);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int byte = 0; byte < 256; ++byte) {
        char c = cp437_ascii_fallback(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(c, byte);
        }
    }
    EXPECT_EQ(cp437_ascii_fallback(130), 'e');
    EXPECT_EQ(cp437_ascii_fallback(201), '+');
    EXPECT_EQ(cp437_ascii_fallback(205), '=');
    EXPECT_EQ(cp437_ascii_fallback(186), '|');
    EXPECT_EQ(cp437_ascii_fallback(196), '-');
    EXPECT_EQ(cp437_ascii_fallback(255), ' ');
}

TEST(Cp437, OutsideTextBecomesSafeBytes) {
    struct Case {
        const char* codeset;
        std::string text;
        std::string shown;
    };
    // A character with no place in the code page becomes one '?', so "€日本" gives three, while
    // malformed UTF-8 gives one for each bad byte. Some literals are split because a hex escape
    // swallows every hex digit after it: the 'e' after \xE1 would become part of the number.
    const Case CASES[] = {
        {"UTF-8", "PCBTEXT.DEU", "PCBTEXT.DEU"},
        {"UTF-8", "Grüße/╔═╗",
         "Gr\x81\xE1"
         "e/\xC9\xCD\xBB"},
        {"UTF-8", "a\x1b[31mb", "a?[31mb"},  // an escape sequence in a file name
        {"UTF-8", "line\r\nbell\x07\x08", "line??bell??"},
        {"UTF-8", "\x7f", "?"},
        {"UTF-8", "☺◘←", "???"},  // glyphs of control codes would act as them
        {"UTF-8", "€日本", "???"},
        {"UTF-8",
         "a\xff"
         "b",
         "a?b"},
        {"UTF-8", "a\xc3", "a?"},          // cut off at the end
        {"UTF-8", "\xc0\xaf", "??"},       // overlong
        {"UTF-8", "\xed\xa0\x80", "???"},  // a surrogate
        {"UTF-8", "\xc2\x85", "?"},        // a C1 control
        {"UTF-8", "\xc2\xa0", "\xff"},
        {"utf8", "\xc3\xa9", "\x82"},
        {"ISO-8859-1", "caf\xe9", "caf\x82"},
        {"ISO-8859-1",
         "\x9b"
         "1m",
         "?1m"},
        {"ANSI_X3.4-1968", "caf\xc3\xa9", "caf??"},
        {"NO-SUCH-CHARSET", "ok\x80", "ok?"},
    };
    for (const Case& c : CASES) {
        EXPECT_EQ(locale_charset_text_to_cp437(c.text, c.codeset), c.shown)
            << c.codeset << ": " << c.text;
    }
}

// The result depends on the locale the test runs in, so only what holds in each one is checked:
// ESC and BEL are gone and the plain letters at both ends remain.
TEST(Cp437, LocaleTextIsSafeWhateverTheLocale) {
    std::string shown = locale_text_to_cp437("x\x1b]0;pwned\x07y");
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
    EXPECT_EQ(shown.front(), 'x');
    EXPECT_EQ(shown.back(), 'y');
}

// A positive step is the length of a whole character and 0 means that more bytes could still
// complete it. A negative step gives the number of bad bytes: \xe2\x95\x28 is -2, so the two bytes
// before the '(' are dropped and the '(' itself is kept.
TEST(Cp437, Utf8StepReportsIncompleteAndInvalid) {
    struct Case {
        std::string bytes;
        int step;
    };
    const Case CASES[] = {
        {"A", 1},
        {"\xc3\xa9", 2},
        {"\xe2\x95\x94", 3},
        {"\xf0\x9f\x98\x80", 4},
        {"\xc3", 0},
        {"\xe2\x95", 0},
        {"\xf0\x9f\x98", 0},
        {"\x80", -1},
        {"\xc1\xbf", -1},
        {"\xf5\x80", -1},
        {"\xe0\x80\x80", -1},
        {"\xf4\x90\x80\x80", -1},
        {"\xe2\x28\xa1", -1},
        {"\xe2\x95\x28", -2},
        {"\xed\xbf\xbf", -1},
    };
    for (const Case& c : CASES) {
        char32_t code_point = 0;
        EXPECT_EQ(utf8_next(c.bytes, code_point), c.step);
    }
}

}  // namespace
