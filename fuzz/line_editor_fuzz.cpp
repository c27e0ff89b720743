// Fuzzes the line editor: any key sequence on any text, capacity, allowed
// set and typing mode keeps the cursor inside the text, and the final text
// is the one that a plain model of the editing keys produces.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys/pc_keys.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_memory.h"
#include "ui/console.h"
#include "ui/key_codes.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace {

struct Model {
    std::string text;
    std::size_t offset = 0;
    bool insert = false;
    std::size_t capacity = 0;
    std::string allowed;
};

bool model_accepts(const Model& m, KeyPress press) {
    if (m.allowed.find(static_cast<char>(press.code)) != std::string::npos) return true;
    return press.text && typing_mode == TypingMode::cp437 && press.code >= 128 && press.code != 255;
}

void model_type(Model& m, KeyCode key) {
    if (m.insert && m.text.size() < m.capacity) m.text.insert(m.offset, 1, ' ');
    if (m.offset < m.capacity) {
        ++m.offset;
        if (m.text.size() < m.offset)
            m.text.push_back(static_cast<char>(key));
        else
            m.text[m.offset - 1] = static_cast<char>(key);
    }
}

// Applies one key; gives the exit key, or none while editing goes on. A
// character that came as text is typed or refused, never taken for a key.
std::optional<KeyCode> model_key(Model& m, KeyPress press) {
    KeyCode key = press.code;
    if (press.text) {
        if (model_accepts(m, press)) model_type(m, key);
        return std::nullopt;
    }
    switch (key) {
        case KEY_HOME:
            m.offset = 0;
            return std::nullopt;
        case KEY_END:
            m.offset = m.text.size();
            return std::nullopt;
        case KEY_LEFT:
            if (m.offset == 0) return KEY_UP;
            --m.offset;
            return std::nullopt;
        case KEY_RIGHT:
            if (m.offset >= m.text.size()) return KEY_DOWN;
            ++m.offset;
            return std::nullopt;
        case KEY_DEL:
            if (m.offset < m.text.size()) m.text.erase(m.offset, 1);
            return std::nullopt;
        case KEY_INS:
            m.insert = !m.insert;
            return std::nullopt;
        case KEY_BACKSPACE:
            if (m.offset > 0) {
                m.text.erase(m.offset - 1, 1);
                --m.offset;
            }
            return std::nullopt;
        default:
            break;
    }
    if (edit_line_exit_key(key)) return key;
    if (model_accepts(m, press)) model_type(m, key);
    return std::nullopt;
}

std::vector<Keystroke> keys;
std::size_t next_key = 0;
Model model;
int value_column = 0;  // 1-based
int field_row = 0;
bool row_stays = true;  // no wrap or scroll can move the field off its row

void report_and_abort(int line);

#define check(condition)                              \
    do {                                              \
        if (!(condition)) report_and_abort(__LINE__); \
    } while (0)

KeyPress press_of(Keystroke k) {
    if (k.character != 0) {
        bool control = k.character < 32 || k.character == 127;
        return {k.character, k.character >= 128 || (control && k.scan_code == 0)};
    }
    return {pc_key_code_of_scan(k.scan_code), false};
}

Keystroke key_at(std::size_t index) {
    return index < keys.size() ? keys[index] : Keystroke{KEY_ESC, 1};
}

std::optional<KeyCode> model_exit;

// Before each key read the model takes the key read last, and the cursor
// must stand where the model's offset says.
bool feed_next_key() {
    if (next_key > 0) model_exit = model_key(model, press_of(key_at(next_key - 1)));
    check(!model_exit);
    check(model.offset <= model.text.size() && model.text.size() <= model.capacity);
    const VideoMemory& video = video_memory();
    if (row_stays) {
        check(video.cursor_row == field_row - 1);
        check(video.cursor_column == value_column - 1 + static_cast<int>(model.offset));
    }
    keyboard_push(key_at(next_key++));
    return true;
}

void report_and_abort(int line) {
    const VideoMemory& video = video_memory();
    std::fprintf(
        stderr,
        "check at line %d failed: model offset %zu, text \"%s\" (%zu of %zu), cursor %d,%d, "
        "value column %d, row %d, key %zu\n",
        line, model.offset, model.text.c_str(), model.text.size(), model.capacity,
        video.cursor_column + 1, video.cursor_row + 1, value_column, field_row, next_key);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto capacity = input.ConsumeIntegralInRange<std::int16_t>(0, 255);
    std::string label = input.ConsumeRandomLengthString(20);
    std::string text = input.ConsumeRandomLengthString(300);
    std::string allowed = input.ConsumeRandomLengthString(200);
    auto column = input.ConsumeIntegralInRange<std::int16_t>(1, 80);
    auto row = input.ConsumeIntegralInRange<std::int16_t>(1, 25);
    typing_mode = input.ConsumeBool() ? TypingMode::cp437 : TypingMode::ascii;
    keys.clear();
    next_key = 0;
    model_exit.reset();
    while (input.remaining_bytes() > 0 && keys.size() < 500) {
        // Extended keys, characters of text beyond ASCII, and ASCII and controls,
        // a control from its key or typed by its number.
        auto byte = input.ConsumeIntegral<std::uint8_t>();
        if (byte >= 0xC0)
            keys.push_back({0, input.ConsumeIntegral<std::uint8_t>()});
        else if (byte >= 0x80)
            keys.push_back(
                {static_cast<std::uint8_t>(0x80 | input.ConsumeIntegral<std::uint8_t>()), 0});
        else if (byte < CONTROL_SCANS.size() && input.ConsumeBool())
            keys.push_back({byte, CONTROL_SCANS[byte]});
        else
            keys.push_back({byte, 0});
    }

    video_reset(VIDEO_MODE_COLOUR, 0x07);
    keyboard_flush();
    keyboard_set_feeder(feed_next_key);
    current_attribute = 0x07;
    direct_video = true;
    colour_scheme = COLOUR_SCHEME;

    CountedString<255> counted_label(label);
    CountedString<255> counted_text(text);
    CountedString<255> counted_allowed(allowed);
    model = Model{};
    model.capacity = static_cast<std::size_t>(capacity);
    model.text = counted_text.str().substr(0, model.capacity);
    model.allowed = counted_allowed.str().substr(0, 128);
    value_column = column + counted_label.length();
    field_row = row;
    // The cursor can be checked while the value area and its fill fit the row.
    row_stays = value_column + capacity + 1 <= 80;

    KeyCode exit_key = 99;
    edit_line(FieldMode::edit, column, row, counted_label, counted_text, capacity, exit_key,
              counted_allowed);

    // The key that ended the edit was the last one read.
    model_exit = model_key(model, press_of(key_at(next_key - 1)));
    check(model_exit && exit_key == *model_exit);
    check(counted_text.str() == model.text);
    check(counted_text.length() <= capacity);
    keyboard_set_feeder(nullptr);
    typing_mode = TypingMode::ascii;
    return 0;
}
