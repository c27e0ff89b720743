/*
 * Decodes one character per call and keeps no state: the lead byte fixes the length and the second
 * byte's range, then the loop adds six bits per further byte.
 */
#include "platform/text/utf8.h"

#include <cstdint>

namespace {

constexpr std::uint8_t UTF8_CONTINUATION_LOW = 0x80;
constexpr std::uint8_t UTF8_CONTINUATION_HIGH = 0xBF;

}  // namespace

int utf8_next(std::string_view bytes, char32_t& code_point) {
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
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms of code points below 0x80.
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
        // Reached only when the bytes so far fit, so E2 82 alone gives 0 but E0 80 gives -1.
        if (static_cast<std::size_t>(i) >= bytes.size()) return 0;
        auto byte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
        std::uint8_t low = i == 1 ? second_low : UTF8_CONTINUATION_LOW;
        std::uint8_t high = i == 1 ? second_high : UTF8_CONTINUATION_HIGH;
        // The byte that does not fit is not counted: E2 82 41 gives -2, leaving 41 to start the
        // next character.
        if (byte < low || byte > high) return -i;
        value = (value << 6) | (byte & 0x3Fu);
    }
    // Written only on success; after 0 or a negative result the caller's value is unchanged.
    code_point = value;
    return length;
}
