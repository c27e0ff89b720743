#include "ui/field.h"

#include <cstddef>

#include "platform/text/ascii.h"

namespace {

constexpr int PAD_LIMIT = 80;
constexpr int MAX_FIELD_WIDTH = 255;

// The text followed by blanks over every byte of the field: what
// pad_string gives up to 80 bytes, carried on to the full width, so that no
// byte past 80 keeps a stale value.
void fill_field(std::uint8_t* field, int bytes, const CountedString<255>& text) {
    for (int position = 1; position <= bytes; ++position)
        field[position - 1] = position <= text.length() ? text[position] : CHAR_BLANK;
}

// The field being edited and its text so far, held for as long as the edit
// runs, however it ends (a test's exit hook leaves it by unwinding).
struct EditInProgress {
    std::uint8_t* field = nullptr;
    int bytes = 0;
    const CountedString<255>* text = nullptr;
};
EditInProgress in_progress;

struct EditInProgressScope {
    EditInProgressScope(std::uint8_t* field, int bytes, const CountedString<255>* text) {
        in_progress = {field, bytes, text};
    }
    ~EditInProgressScope() { in_progress = {}; }
    EditInProgressScope(const EditInProgressScope&) = delete;
    EditInProgressScope& operator=(const EditInProgressScope&) = delete;
};

}  // namespace

const CountedString<95> PRINTABLE_CHARS = [] {
    CountedString<95> chars;
    for (int ch = CHAR_FIRST_PRINTABLE; ch <= CHAR_LAST_PRINTABLE; ++ch)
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

    {
        EditInProgressScope scope(mode == FieldMode::edit ? field : nullptr, bytes, &working);
        edit_line(mode, column, row, label, working, static_cast<std::int16_t>(bytes), exit_key,
                  PRINTABLE_CHARS);
    }
    fill_field(field, bytes, working);
}

void edit_field_write_back_in_progress() {
    if (in_progress.field != nullptr)
        fill_field(in_progress.field, in_progress.bytes, *in_progress.text);
}
