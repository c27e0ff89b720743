#include "platform/text/cp437.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace {

// The Unicode glyph of every byte, 16 a row. Byte 0 shows as a blank, like
// the PC's; 0x20..0x7E are ASCII; 255 is the no-break space.
// clang-format off
constexpr std::array<char16_t, 256> GLYPHS = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x00
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x10
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x20
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x30
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x40
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x50
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x60
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x70
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x80
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x90
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF0
};
// clang-format on

// Characters that text commonly uses for a CP437 glyph that Unicode gives
// another code point: the German sharp s of 225 doubles as Greek beta.
struct Alias {
    char32_t code_point;
    std::uint8_t byte;
};
// clang-format off
constexpr std::array<Alias, 3> ALIASES = {{
    {0x03B2, 0xE1},  // Greek beta
    {0x2126, 0xEA},  // ohm sign
    {0x2208, 0xEE},  // element of
}};
// clang-format on

constexpr std::array<Utf8Bytes, 256> make_utf8_glyphs() {
    std::array<Utf8Bytes, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = utf8_encode(GLYPHS[i]);
    return table;
}
constexpr std::array<Utf8Bytes, 256> UTF8_GLYPHS = make_utf8_glyphs();

// VT100 alternate character set letters (terminfo acsc) of 0..31 and of
// 128..255, a blank where there is none. Double lines have no letters of
// their own and take the single-line ones; the shades share the
// checkerboard; arrows, bullet, diamond, pound, pi, plus/minus, less and
// greater or equal, degree and the solid block have theirs.
// clang-format off
constexpr std::string_view ACS_LOW = "    `  ~        +,      -.+,  -.";
constexpr std::string_view ACS_HIGH =
    "                "  // 0x80
    "            }   "  // 0x90
    "                "  // 0xA0
    "aaaxuuukkuxkjjjk"  // 0xB0
    "mvwtqnttmlvwtqnv"  // 0xC0
    "vwwmmllnnjl0    "  // 0xD0
    "   {            "  // 0xE0
    " gzy    f~~     "; // 0xF0
// clang-format on
static_assert(ACS_LOW.size() == 32 && ACS_HIGH.size() == 128);

// Stand-ins for 0..31, 127 and 128..255, picked to keep a screen readable:
// accents dropped, lines as - | + and =, shades and blocks by density.
// clang-format off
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
// clang-format on
static_assert(ASCII_LOW.size() == 32 && ASCII_HIGH.size() == 128);

constexpr char NO_ACS_LETTER = ' ';

}  // namespace

std::string_view cp437_glyph_utf8(std::uint8_t byte) {
    const Utf8Bytes& g = UTF8_GLYPHS[byte];
    return {g.bytes.data(), g.length};
}

char32_t cp437_to_unicode(std::uint8_t byte) {
    return GLYPHS[byte];
}

int cp437_from_unicode(char32_t code_point) {
    if (code_point >= CHAR_FIRST_PRINTABLE && code_point <= CHAR_LAST_PRINTABLE)
        return static_cast<int>(code_point);
    for (std::size_t byte = 0x80; byte <= 0xFF; ++byte)
        if (char32_t{GLYPHS[byte]} == code_point) return static_cast<int>(byte);
    for (std::size_t byte = 1; byte < CHAR_FIRST_PRINTABLE; ++byte)
        if (char32_t{GLYPHS[byte]} == code_point) return static_cast<int>(byte);
    if (GLYPHS[CHAR_DEL] == code_point) return CHAR_DEL;
    for (const Alias& alias : ALIASES)
        if (alias.code_point == code_point) return alias.byte;
    return -1;
}

char cp437_acs_letter(std::uint8_t byte) {
    char letter = NO_ACS_LETTER;
    if (byte < CHAR_FIRST_PRINTABLE) letter = ACS_LOW[byte];
    if (byte >= 0x80) letter = ACS_HIGH[byte - 0x80u];
    return letter == NO_ACS_LETTER ? 0 : letter;
}

char cp437_ascii_fallback(std::uint8_t byte) {
    if (byte < CHAR_FIRST_PRINTABLE) return ASCII_LOW[byte];
    if (byte == CHAR_DEL) return '^';
    if (byte >= 0x80) return ASCII_HIGH[byte - 0x80u];
    return static_cast<char>(byte);
}
