// Code page 437: the glyph of every byte, as Unicode and as what a terminal
// without Unicode can show, and the way back from the user's character set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 bytes of the glyph of a CP437 byte, control codes 0..31 and 127
// included (0 and 255 show as a blank).
std::string_view cp437_glyph_utf8(std::uint8_t byte);
// The Unicode code point of that glyph.
char32_t cp437_to_unicode(std::uint8_t byte);
// The CP437 byte whose glyph is code point, or -1 when CP437 has none. Bytes
// 32..126 come back for ASCII; for the rest the glyph table is searched
// (first the bytes 128..255, then the control-code glyphs 1..31 and 127).
int cp437_from_unicode(char32_t code_point);
// For a terminal without Unicode: the letter of the terminal's alternate
// (line-drawing) character set that shows this byte's glyph, or 0 if none.
char cp437_acs_letter(std::uint8_t byte);
// For a terminal without Unicode or line drawing: a printable ASCII stand-in.
char cp437_ascii_fallback(std::uint8_t byte);

// A text from outside (a file name, a command-line argument) in the user's
// character set, as CP437 bytes to show: each character CP437 has becomes its
// byte; control codes, characters CP437 lacks and bytes that are not valid
// text in the locale's character set become '?', so that nothing from outside
// can act on the screen. The glyphs of the control codes (a file named "☺")
// become '?' too: as bytes they would be control codes again.
std::string cp437_from_locale_text(std::string_view text);
// The same for a text in the named character set (as nl_langinfo(CODESET)
// names it: "UTF-8", "ISO-8859-1", ...); a set iconv does not know is taken
// as ASCII.
std::string cp437_from_charset_text(std::string_view text, const char* codeset);
// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), whether
// or not the program has called setlocale.
const char* cp437_locale_codeset();
bool cp437_codeset_is_utf8(const char* codeset);

// One step of strict UTF-8 decoding at the start of bytes: the length of a
// well-formed character (its code point in code_point); 0 when bytes is the
// incomplete beginning of one; -n when the first n bytes can never start one
// (overlong forms, surrogates, beyond U+10FFFF, stray continuation bytes).
int cp437_utf8_next(std::string_view bytes, char32_t& code_point);
