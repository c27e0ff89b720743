// Fixed-width record fields: runs of blank-padded bytes with no length,
// shown and edited in place through the line editor.
#include "ui/field.h"

#include "platform/pc.h"

namespace {

constexpr std::uint8_t FIRST_PRINTABLE = 32;
constexpr std::uint8_t LAST_PRINTABLE = 126;
constexpr int PAD_LIMIT = 80;
constexpr int MAX_FIELD_WIDTH = 255;

}  // namespace

const CountedString<95> PRINTABLE_CHARS = [] {
    CountedString<95> chars;
    for (int ch = FIRST_PRINTABLE; ch <= LAST_PRINTABLE; ++ch)
        chars.append(static_cast<std::uint8_t>(ch));
    return chars;
}();

CountedString<80> pad_string(CountedString<255> text, std::int16_t width) {
    CountedString<80> padded(text.view().substr(0, PAD_LIMIT));
    if (width <= 0) return {};
    int target = width > PAD_LIMIT ? PAD_LIMIT : width;
    if (padded.length() > target) padded.set_length(target);
    while (padded.length() < target)
        padded.append(CHAR_BLANK);
    return padded;
}

void edit_field(FieldMode mode, std::int16_t column, std::int16_t row, CountedString<255> label,
                std::uint8_t* field, std::int16_t width, KeyCode& exit_key) {
    int bytes = width < 0 ? 0 : (width > MAX_FIELD_WIDTH ? MAX_FIELD_WIDTH : width);
    CountedString<255> working(
        std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(bytes)));
    while (!working.empty() && working[working.length()] == CHAR_BLANK)
        working.set_length(working.length() - 1);

    edit_line(mode, column, row, label, working, static_cast<std::int16_t>(bytes), exit_key,
              PRINTABLE_CHARS);

    // The text followed by blanks over every byte of the field: what
    // pad_string gives up to 80 bytes, carried on to the full width, so that
    // no byte past 80 keeps a stale value.
    for (int position = 1; position <= bytes; ++position)
        field[position - 1] = position <= working.length() ? working[position] : CHAR_BLANK;
}
