// The IBM PC character set: glyphs as Unicode, line-drawing letters and ASCII
// stand-ins for lesser terminals, and text from the user's locale as CP437.
#include "platform/text/cp437.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// Byte 0 shows as a blank, like the PC's; 255 is the no-break space.
constexpr std::array<char16_t, 256> GLYPHS = {
    // 0x00
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    // 0x10
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20..0x7E are ASCII
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x0024,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x0040,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x005B,
    0x005C,
    0x005D,
    0x005E,
    0x005F,
    0x0060,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x007B,
    0x007C,
    0x007D,
    0x007E,
    0x2302,
    // 0x80
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 0x90
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // 0xA0
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // 0xB0
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // 0xF0
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

// Characters that text commonly uses for a CP437 glyph that Unicode gives
// another code point: the German sharp s of 225 doubles as Greek beta.
struct Alias {
    char32_t code_point;
    std::uint8_t byte;
};
constexpr std::array<Alias, 3> ALIASES = {{
    {0x03B2, 0xE1},  // Greek beta
    {0x2126, 0xEA},  // ohm sign
    {0x2208, 0xEE},  // element of
}};

struct Utf8Glyph {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
};

constexpr Utf8Glyph encode_utf8(char32_t code_point) {
    Utf8Glyph g;
    if (code_point < 0x80) {
        g.bytes[0] = static_cast<char>(code_point);
        g.length = 1;
    } else if (code_point < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.length = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.length = 3;
    }
    return g;
}

constexpr std::array<Utf8Glyph, 256> make_utf8_glyphs() {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = encode_utf8(GLYPHS[i]);
    return table;
}
constexpr std::array<Utf8Glyph, 256> UTF8_GLYPHS = make_utf8_glyphs();

// VT100 alternate character set letters (terminfo acsc). Double lines have no
// letters of their own and take the single-line ones; the shades share the
// checkerboard.
char acs_letter_of(std::uint8_t byte) {
    switch (byte) {
        case 4:
            return '`';  // diamond
        case 7:
        case 249:
        case 250:
            return '~';  // bullet
        case 16:
        case 26:
            return '+';  // arrow right
        case 17:
        case 27:
            return ',';  // arrow left
        case 24:
        case 30:
            return '-';  // arrow up
        case 25:
        case 31:
            return '.';  // arrow down
        case 156:
            return '}';  // pound sterling
        case 176:
        case 177:
        case 178:
            return 'a';
        case 179:
        case 186:
            return 'x';
        case 180:
        case 181:
        case 182:
        case 185:
            return 'u';
        case 183:
        case 184:
        case 187:
        case 191:
            return 'k';
        case 188:
        case 189:
        case 190:
        case 217:
            return 'j';
        case 192:
        case 200:
        case 211:
        case 212:
            return 'm';
        case 193:
        case 202:
        case 207:
        case 208:
            return 'v';
        case 194:
        case 203:
        case 209:
        case 210:
            return 'w';
        case 195:
        case 198:
        case 199:
        case 204:
            return 't';
        case 196:
        case 205:
            return 'q';
        case 197:
        case 206:
        case 215:
        case 216:
            return 'n';
        case 201:
        case 213:
        case 214:
        case 218:
            return 'l';
        case 219:
            return '0';  // solid block
        case 227:
            return '{';  // pi
        case 241:
            return 'g';  // plus/minus
        case 242:
            return 'z';  // greater or equal
        case 243:
            return 'y';  // less or equal
        case 248:
            return 'f';  // degree
        default:
            return 0;
    }
}

// Stand-ins for 0..31, 127 and 128..255, picked to keep a screen readable:
// accents dropped, lines as - | + and =, shades and blocks by density.
constexpr std::string_view ASCII_LOW = " oo*****#o#*****><|!PS-|^v><L-^v";
constexpr std::string_view ASCII_HIGH =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    ":%#|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><||/~o..vn2# ";  // 0xF0
static_assert(ASCII_LOW.size() == 32 && ASCII_HIGH.size() == 128);

constexpr std::uint8_t UTF8_CONTINUATION_LOW = 0x80;
constexpr std::uint8_t UTF8_CONTINUATION_HIGH = 0xBF;

// The byte a character from outside becomes when shown: a control code, or
// a glyph that as a byte would be one, is never passed on.
char shown_byte(char32_t code_point) {
    int byte = cp437_from_unicode(code_point);
    if (byte < 0x20 || byte == 0x7F) return '?';
    return static_cast<char>(byte);
}

std::string cp437_from_utf8_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t code_point = 0;
        int step = cp437_utf8_next(text, code_point);
        if (step > 0) {
            out += shown_byte(code_point);
        } else {
            // An invalid run, or a character cut off at the end: one '?'.
            out += '?';
            step = step < 0 ? -step : static_cast<int>(text.size());
        }
        text.remove_prefix(static_cast<std::size_t>(step));
    }
    return out;
}

std::string cp437_from_ascii_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        out += byte >= 0x20 && byte < 0x7F ? c : '?';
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

std::string_view cp437_glyph_utf8(std::uint8_t byte) {
    const Utf8Glyph& g = UTF8_GLYPHS[byte];
    return {g.bytes.data(), g.length};
}

char32_t cp437_to_unicode(std::uint8_t byte) {
    return GLYPHS[byte];
}

int cp437_from_unicode(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
    for (std::size_t byte = 0x80; byte <= 0xFF; ++byte)
        if (GLYPHS[byte] == code_point) return static_cast<int>(byte);
    for (std::size_t byte = 1; byte < 0x20; ++byte)
        if (GLYPHS[byte] == code_point) return static_cast<int>(byte);
    if (GLYPHS[0x7F] == code_point) return 0x7F;
    for (const Alias& alias : ALIASES)
        if (alias.code_point == code_point) return alias.byte;
    return -1;
}

char cp437_acs_letter(std::uint8_t byte) {
    return acs_letter_of(byte);
}

char cp437_ascii_fallback(std::uint8_t byte) {
    if (byte < 0x20) return ASCII_LOW[byte];
    if (byte == 0x7F) return '^';
    if (byte >= 0x80) return ASCII_HIGH[byte - 0x80u];
    return static_cast<char>(byte);
}

int cp437_utf8_next(std::string_view bytes, char32_t& code_point) {
    if (bytes.empty()) return 0;
    auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    int length = 0;
    // The allowed range of the second byte excludes overlong forms,
    // surrogates and code points past U+10FFFF.
    std::uint8_t second_low = UTF8_CONTINUATION_LOW;
    std::uint8_t second_high = UTF8_CONTINUATION_HIGH;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= bytes.size()) return 0;
        auto byte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
        std::uint8_t low = i == 1 ? second_low : UTF8_CONTINUATION_LOW;
        std::uint8_t high = i == 1 ? second_high : UTF8_CONTINUATION_HIGH;
        if (byte < low || byte > high) return -i;
        value = (value << 6) | (byte & 0x3Fu);
    }
    code_point = value;
    return length;
}

bool cp437_codeset_is_utf8(const char* codeset) {
    return codeset != nullptr && codeset_is(codeset, "UTF-8");
}

const char* cp437_locale_codeset() {
    // Asked once, of the environment's locale, without touching the
    // program's own: the program may never call setlocale.
    static const char* codeset = [] {
        static std::string name = "ANSI_X3.4-1968";
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user != static_cast<locale_t>(nullptr)) {
            const char* found = nl_langinfo_l(CODESET, user);
            if (found != nullptr && *found != '\0') name = found;
            freelocale(user);
        }
        return name.c_str();
    }();
    return codeset;
}

std::string cp437_from_charset_text(std::string_view text, const char* codeset) {
    if (cp437_codeset_is_utf8(codeset)) return cp437_from_utf8_text(text);
    if (codeset == nullptr || codeset_is(codeset, "ANSI_X3.4-1968") || codeset_is(codeset, "ASCII"))
        return cp437_from_ascii_text(text);

    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return cp437_from_ascii_text(text);
    std::string out;
    std::string input(text);
    char* in = input.data();
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char buffer[64];
        char* converted = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t result = iconv(converter, &in, &in_left, &converted, &out_left);
        out += cp437_from_utf8_text(std::string_view(buffer, sizeof buffer - out_left));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A byte the set does not define, or a character cut off at the end.
        out += '?';
        if (errno == EINVAL) break;
        ++in;
        --in_left;
    }
    iconv_close(converter);
    return out;
}

std::string cp437_from_locale_text(std::string_view text) {
    return cp437_from_charset_text(text, cp437_locale_codeset());
}
