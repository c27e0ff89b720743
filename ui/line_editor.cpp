/*
 * Draws a label and a text value padded with fill characters and, in edit mode, changes the value
 * by keyboard until an exit key arrives. edit_line builds a LineEdit, then repeats three steps:
 * place the cursor from the offset, read a key, let act_on_key update text, offset and screen.
 * Helpers may therefore leave the cursor anywhere, as the next turn places it again. The caller's
 * string is edited in place, so whichever key ends the edit, Esc included, the typed text stays in
 * it.
 */
#include "ui/line_editor.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/pc/pc.h"
#include "platform/text/ascii.h"
#include "ui/box.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t SHOW_FILL = 95;   // "_"
constexpr std::uint8_t EDIT_FILL = 176;  // light shade
constexpr int MAX_CAPACITY = 255;
// Only this many leading bytes of the allowed characters are consulted; later ones have no effect.
constexpr int ALLOWED_CHARS_COUNTED = 128;

constexpr int MODE_INDICATOR_COLUMN = 74;
constexpr int MODE_INDICATOR_ROW = 23;
constexpr int REJECT_REPORT_COLUMN = 1;
constexpr int REJECT_REPORT_ROW = 1;
constexpr int REJECT_CODE_WIDTH = 3;
// What the caller's exit key holds while editing goes on.
constexpr KeyCode DIGIT_ZERO = '0';

// One edit in progress.
struct LineEdit {
    CountedString<255>* text;
    int capacity;
    int value_column;
    int row;
    // Counted from 0 and kept within 0..text length, whereas text positions start at 1: the
    // character under the cursor is at offset + 1, the one to its left at offset.
    int offset;
    bool insert;
    std::uint8_t fill;
};

// 255 shows as a blank that is none (the PC's non-breaking space): typed,
// it would look like a blank and not be one.
constexpr std::uint8_t LAST_TYPED_HIGH = 254;

bool is_allowed(KeyPress key, const CountedString<255>& allowed) {
    std::string_view counted = allowed.view().substr(0, ALLOWED_CHARS_COUNTED);
    if (counted.find(static_cast<char>(key.code)) != std::string_view::npos) return true;
    // Needs key.text, so an extended key sharing a code in this range is not taken for a letter.
    return key.text && typing_mode == TypingMode::cp437 && key.code >= CHAR_FIRST_HIGH &&
           key.code <= LAST_TYPED_HIGH;
}

// Where the console's own wrap puts the character at offset: a value area
// that runs past column 80 goes on in column 1 of the next row, and the
// cursor has to follow it there.
void goto_offset(const LineEdit& edit, int offset) {
    // Zero-based cell counted from column 1 of the edit's row. With value_column 75 and offset 10
    // it is 84, giving column 5 of the next row.
    int position = edit.value_column - 1 + offset;
    console_goto(position % SCREEN_COLUMNS + 1, edit.row + position / SCREEN_COLUMNS);
}

void show_mode_indicator(bool insert) {
    console_goto(MODE_INDICATOR_COLUMN, MODE_INDICATOR_ROW);
    console_write(insert ? "INS" : "OVR");
}

void write_fill_char(const LineEdit& edit) {
    const char fill[] = {static_cast<char>(edit.fill)};
    console_write(std::string_view(fill, sizeof fill));
}

void delete_under_cursor(LineEdit& edit) {
    CountedString<255>& text = *edit.text;
    if (edit.offset >= text.length()) return;
    // With "abcd" and offset 1 this leaves "acd"; "cd" is rewritten from the cursor, and one fill
    // character covers the cell where "d" stood.
    text.erase(edit.offset + 1);
    console_write_glyphs(text.tail(edit.offset + 1));
    write_fill_char(edit);
}

void delete_left_of_cursor(LineEdit& edit) {
    CountedString<255>& text = *edit.text;
    if (edit.offset == 0) {
        beep();
        return;
    }
    text.erase(edit.offset);
    // The backspace cannot step back over the start of a row, which a wrapped
    // value area has; there the cursor is placed instead.
    int position = edit.value_column - 1 + edit.offset;
    // With value_column 75 and offset 6, position is 80: the cursor stands in column 1 of the next
    // row.
    if (position % SCREEN_COLUMNS != 0) {
        constexpr char backspace[] = {static_cast<char>(CHAR_BS)};
        console_write(std::string_view(backspace, sizeof backspace));
    } else {
        goto_offset(edit, edit.offset - 1);
    }
    console_write_glyphs(text.tail(edit.offset));
    write_fill_char(edit);
    // Lowered last, because the tail above starts at the old offset, the 1-based place the next
    // character moved into.
    --edit.offset;
}

void reject_character(KeyCode key) {
    console_goto(REJECT_REPORT_COLUMN, REJECT_REPORT_ROW);
    console_write("ch=");
    console_write_int(key, REJECT_CODE_WIDTH);
    beep();
}

void type_character(LineEdit& edit, KeyCode key) {
    CountedString<255>& text = *edit.text;
    // Insert mode opens a blank at the cursor, which the code below overwrites. In a full text
    // nothing shifts, so typing replaces the character under the cursor even in insert mode.
    if (edit.insert && text.length() < edit.capacity) {
        text.insert(edit.offset + 1, CHAR_BLANK);
        console_write_glyphs(text.tail(edit.offset + 1));
        goto_offset(edit, edit.offset);
    }
    if (edit.offset >= edit.capacity) {
        beep();
        return;
    }
    ++edit.offset;
    // True only when typing at the end of the text, where the raised offset is length + 1.
    if (text.length() < edit.offset) {
        text.append(key);
    } else {
        text[edit.offset] = key;
    }
    const char typed[] = {static_cast<char>(key)};
    console_write_glyphs(std::string_view(typed, sizeof typed));
}

// A character that came as text goes straight to the allowed characters:
// its code may be an extended key's, but it is never that key.
void act_on_key(LineEdit& edit, KeyPress press, std::optional<KeyCode>& exit_key,
                const CountedString<255>& allowed) {
    int length = edit.text->length();
    KeyCode key = press.code;
    if (press.text) {
        if (is_allowed(press, allowed)) {
            type_character(edit, key);
        } else {
            reject_character(key);
        }
    } else if (key == KEY_HOME) {
        edit.offset = 0;
    } else if (key == KEY_END) {
        edit.offset = length;
    } else if (key == KEY_LEFT) {
        if (edit.offset > 0) {
            --edit.offset;
        } else {
            // Left at the start ends the edit as if Up had been pressed; Right at the end likewise
            // reports Down.
            exit_key = KEY_UP;
        }
    } else if (key == KEY_RIGHT) {
        if (edit.offset < length) {
            ++edit.offset;
        } else {
            exit_key = KEY_DOWN;
        }
    } else if (key == KEY_DEL) {
        delete_under_cursor(edit);
    } else if (key == KEY_INS) {
        edit.insert = !edit.insert;
        show_mode_indicator(edit.insert);
    } else if (key == KEY_BACKSPACE) {
        // Editing and exit keys are tested before the allowed characters, so listing one of their
        // codes there does not make the key type a character.
        delete_left_of_cursor(edit);
    } else if (edit_line_exit_key(key)) {
        exit_key = key;
    } else if (!is_allowed(press, allowed)) {
        reject_character(key);
    } else {
        type_character(edit, key);
    }
}

// The value and its fill; the fill is dim so that it stands back from the text.
void write_value(const CountedString<255>& text, const CountedString<255>& fill) {
    console_write_glyphs(text.view());
    console_dim();
    console_write(fill);
}

CountedString<255> fill_string(std::uint8_t fill, int capacity, int length) {
    // The caller must keep length within capacity, or the cast wraps: 10 - 12 would become 254.
    CountedString<255> fill_text = repeat_char(fill, static_cast<std::uint8_t>(capacity - length));
    // One blank follows the fill, clearing the cell after the value area; at 255 fill characters
    // the string is full and the blank is dropped.
    fill_text.append(" ");
    return fill_text;
}

}  // namespace

TypingMode typing_mode = TypingMode::ascii;

bool typing_mode_from(const char* value, TypingMode& mode) {
    // The null test comes first because strcmp may not be given a null pointer. Matching is exact,
    // case included.
    if (value == nullptr || *value == '\0' || std::strcmp(value, "ascii") == 0) {
        mode = TypingMode::ascii;
        return true;
    }
    if (std::strcmp(value, "cp437") == 0) {
        mode = TypingMode::cp437;
        return true;
    }
    return false;
}

bool edit_line_exit_key(KeyCode key) {
    switch (key) {
        case KEY_ESC:
        case KEY_ALT_D:
        case KEY_ALT_I:
        case KEY_ALT_S:
        case KEY_ENTER:
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PGUP:
        case KEY_PGDN:
        case KEY_CTRL_R:
        case KEY_CTRL_D:
        case KEY_CTRL_E:
        case KEY_CTRL_C:
        case KEY_TAB:
        case KEY_BACKTAB:
            return true;
        default:
            // Relies on F1 to F10 having consecutive codes, 201 to 210.
            return key >= KEY_F1 && key <= KEY_F10;
    }
}

void edit_line(FieldMode mode, std::int16_t column, std::int16_t row, CountedString<255> label,
               CountedString<255>& text, std::int16_t capacity, KeyCode& exit_key,
               CountedString<255> allowed) {
    int limit = capacity < 0 ? 0 : (capacity > MAX_CAPACITY ? MAX_CAPACITY : capacity);
    if (text.length() > limit) text.set_length(limit);
    std::uint8_t fill = mode == FieldMode::show ? SHOW_FILL : EDIT_FILL;
    CountedString<255> fill_text = fill_string(fill, limit, text.length());

    console_goto(column, row);
    apply_attribute(colour_scheme.label_attr);
    console_write(label);

    if (mode == FieldMode::show) {
        apply_attribute(colour_scheme.display_attr);
        write_value(text, fill_text);
        console_bright();
        return;
    }

    apply_attribute(colour_scheme.edit_attr);
    write_value(text, fill_text);
    // write_value leaves the console dim from the fill, so the edit colours are set again before
    // typing starts.
    apply_attribute(colour_scheme.edit_attr);

    LineEdit edit{&text, limit, column + label.length(), row, 0, false, fill};
    show_mode_indicator(edit.insert);
    exit_key = DIGIT_ZERO;
    std::optional<KeyCode> ended_by;
    while (!ended_by) {
        goto_offset(edit, edit.offset);
        act_on_key(edit, get_key(), ended_by, allowed);
    }
    exit_key = *ended_by;

    // Redraws the whole value from its start, so that the display colours and underscore fill
    // replace those of editing.
    goto_offset(edit, 0);
    apply_attribute(colour_scheme.display_attr);
    write_value(text, fill_string(SHOW_FILL, limit, text.length()));
}
