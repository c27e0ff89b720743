// UTF-8: the one strict decoder every reader of UTF-8 text uses, and the
// encoder the glyph tables are made with.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// One step of strict UTF-8 decoding at the start of bytes: the length of a
// well-formed character (its code point in code_point); 0 when bytes is the
// incomplete beginning of one; -n when the first n bytes can never start one
// (overlong forms, surrogates, beyond U+10FFFF, stray continuation bytes).
int utf8_next(std::string_view bytes, char32_t& code_point);

// The UTF-8 bytes of a code point of the Basic Multilingual Plane.
struct Utf8Bytes {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
};

constexpr Utf8Bytes utf8_encode(char32_t code_point) {
    Utf8Bytes g;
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
