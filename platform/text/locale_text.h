// Text from outside the program (a file name, a command-line argument) in
// the user's character set, turned into CP437 bytes to show; and which
// character set the user's locale has.
#pragma once

#include <string>
#include <string_view>

// Each character CP437 has becomes its byte; control codes, characters CP437
// lacks and bytes that are not valid text in the locale's character set
// become '?', so that nothing from outside can act on the screen. The glyphs
// of the control codes (a file named "☺") become '?' too: as bytes they
// would be control codes again.
std::string locale_text_to_cp437(std::string_view text);
// The same for a text in the named character set (as nl_langinfo(CODESET)
// names it: "UTF-8", "ISO-8859-1", ...); a set iconv does not know is taken
// as ASCII.
std::string locale_charset_text_to_cp437(std::string_view text, const char* codeset);
// The character that one byte is in the named character set of one byte a
// character, as a code point; 0 when the byte is none of its own there.
char32_t locale_charset_byte_character(char byte, const char* codeset);
// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), whether
// or not the program has called setlocale.
const char* locale_codeset();
bool locale_codeset_is_utf8(const char* codeset);
