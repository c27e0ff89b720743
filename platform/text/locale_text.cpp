/*
 * Turns text in the user's locale charset into CP437 bytes that are fit to show, with '?' for
 * whatever has no showable glyph. UTF-8 is decoded directly and ASCII is filtered byte by byte;
 * other charsets go through iconv to UTF-8 and then the same decoder. The charset name is looked
 * up once and kept for later calls.
 */
#include "platform/text/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace {

// The byte a character from outside becomes when shown: a control code, or
// a glyph that as a byte would be one, is never passed on.
char shown_byte(char32_t code_point) {
    int byte = cp437_from_unicode(code_point);
    // The -1 for "no glyph" also falls below the first printable, so one test covers both cases.
    // U+00E9 gives 0x82 and is kept; U+263A gives byte 1 and becomes '?', as does a newline.
    if (byte < CHAR_FIRST_PRINTABLE || byte == CHAR_DEL) return '?';
    return static_cast<char>(byte);
}

std::string utf8_text_to_cp437(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t code_point = 0;
        int step = utf8_next(text, code_point);
        if (step > 0) {
            out += shown_byte(code_point);
        } else {
            // An invalid run, or a character cut off at the end: one '?'.
            out += '?';
            // A negative step is the length of the invalid run; zero means the rest is incomplete,
            // so all of it is consumed and the loop ends.
            step = step < 0 ? -step : static_cast<int>(text.size());
        }
        text.remove_prefix(static_cast<std::size_t>(step));
    }
    return out;
}

std::string ascii_text_to_cp437(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        out += byte >= CHAR_FIRST_PRINTABLE && byte <= CHAR_LAST_PRINTABLE ? c : '?';
    }
    return out;
}

bool codeset_is(const char* codeset, const char* name) {
    // "UTF-8", "utf8", "UTF8" all name the same set.
    auto normalise = [](const char* s) {
        std::string n;
        for (; *s != '\0'; ++s) {
            if (*s == '-' || *s == '_') continue;
            n += static_cast<char>(*s >= 'a' && *s <= 'z' ? *s - 'a' + 'A' : *s);
        }
        return n;
    };
    return normalise(codeset) == normalise(name);
}

}  // namespace

bool locale_codeset_is_utf8(const char* codeset) {
    return codeset != nullptr && codeset_is(codeset, "UTF-8");
}

const char* locale_codeset() {
    // Asked once, of the environment's locale, without touching the
    // program's own: the program may never call setlocale.
    static const char* codeset = [] {
        // Static, so the returned pointer outlives the lambda. The ASCII name stands if the locale
        // can't be loaded or names no codeset.
        static std::string name = "ANSI_X3.4-1968";
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user != static_cast<locale_t>(nullptr)) {
            const char* found = nl_langinfo_l(CODESET, user);
            // Copied before freelocale, which may release the string found.
            if (found != nullptr && *found != '\0') name = found;
            freelocale(user);
        }
        return name.c_str();
    }();
    return codeset;
}

std::string locale_charset_text_to_cp437(std::string_view text, const char* codeset) {
    if (locale_codeset_is_utf8(codeset)) return utf8_text_to_cp437(text);
    if (codeset == nullptr || codeset_is(codeset, "ANSI_X3.4-1968") || codeset_is(codeset, "ASCII"))
        return ascii_text_to_cp437(text);

    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return ascii_text_to_cp437(text);
    std::string out;
    std::string input(text);
    char* in = input.data();
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char buffer[64];
        char* converted = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t result = iconv(converter, &in, &in_left, &converted, &out_left);
        // iconv writes only whole characters, so each chunk decodes on its own. Appending it
        // before the error check keeps any '?' in its place.
        out += utf8_text_to_cp437(std::string_view(buffer, sizeof buffer - out_left));
        if (result != static_cast<std::size_t>(-1)) continue;
        // The buffer is merely full: go round again with the input left over.
        if (errno == E2BIG) continue;
        // A byte the set does not define, or a character cut off at the end.
        out += '?';
        if (errno == EINVAL) break;
        // Step over the one rejected byte and resume after it.
        ++in;
        --in_left;
    }
    iconv_close(converter);
    return out;
}

char32_t locale_charset_byte_character(char byte, const char* codeset) {
    if (codeset == nullptr) return 0;
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    char* in = &byte;
    std::size_t in_left = 1;
    char buffer[8];
    char* converted = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t result = iconv(converter, &in, &in_left, &converted, &out_left);
    iconv_close(converter);
    char32_t code_point = 0;
    // A byte that is only part of a character fails too: 0xC3 alone in UTF-8 gives 0, while 0xE9
    // in ISO-8859-1 gives U+00E9.
    if (result == static_cast<std::size_t>(-1) ||
        utf8_next(std::string_view(buffer, sizeof buffer - out_left), code_point) <= 0)
        return 0;
    return code_point;
}

std::string locale_text_to_cp437(std::string_view text) {
    return locale_charset_text_to_cp437(text, locale_codeset());
}
