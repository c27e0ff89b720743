#include "app/edit_screen.h"

#include "app/prompt_record.h"
#include "ui/box.h"
#include "ui/console.h"
#include "ui/field.h"

namespace {

constexpr int COLOUR_GREEN = 2;
constexpr int COLOUR_YELLOW = 14;
constexpr int COLOUR_WHITE = 15;
constexpr FrameStyle MAIN_FRAME_STYLE = 3;
constexpr std::int16_t FRAME_LEFT = 1;
constexpr std::int16_t FRAME_RIGHT = 79;  // the right side stands in column 78
constexpr int SCREEN_TOP_ROW = 2;
constexpr int SCREEN_BOTTOM_ROW = 24;
constexpr int FOOTER_ROW = 25;
constexpr int FOOTER_MOVE_COLUMN = 2;   // "UP/DOWN/TAB [move cursor]"
constexpr int FOOTER_EXIT_COLUMN = 68;  // "ESC [exit]"
constexpr int TITLE_ROW = 1;
constexpr int TITLE_CENTRE = 40;

constexpr int FIRST_RECORD_ROW = 3;  // screen row of record row 0
constexpr int ROWS_PER_RECORD = 3;
constexpr int INSIDE_LEFT = 2;    // first column inside the frame
constexpr int INSIDE_WIDTH = 76;  // columns 2..77
constexpr int CODE1_COLUMN = 30;
constexpr int CODE2_COLUMN = 50;
constexpr int RECORD_NUMBER_WIDTH = 3;
constexpr int PAGE_RECORDS = RECORD_ROWS;

EditScreenObserver observer = nullptr;

}  // namespace

void edit_screen_set_observer(EditScreenObserver new_observer) {
    observer = new_observer;
}

void draw_main_screen(std::int16_t top_row, std::int16_t bottom_row, CountedString<255> title) {
    console_clear();
    console_set_foreground(COLOUR_GREEN);
    draw_box(FRAME_LEFT, top_row, FRAME_RIGHT, bottom_row, MAIN_FRAME_STYLE);
    console_set_foreground(COLOUR_YELLOW);
    console_goto(1, TITLE_ROW);
    int lead = TITLE_CENTRE - title.length() / 2;
    if (lead > 0) console_write("", lead);
    console_write(title);
    console_clear_eol();
    console_set_foreground(COLOUR_WHITE);
}

SlotContent show_field(EditState& state, FieldMode mode) {
    int row_index = (state.current_slot - 1) / PARTS_PER_ROW;
    state.current_part = static_cast<std::int16_t>((state.current_slot - 1) % PARTS_PER_ROW + 1);
    auto y = static_cast<std::int16_t>(ROWS_PER_RECORD * row_index + FIRST_RECORD_ROW);
    state.current_record = static_cast<std::int16_t>(state.top_record + row_index);

    if (state.current_record > state.record_count) {
        for (int row = y; row < y + ROWS_PER_RECORD; ++row) {
            console_goto(INSIDE_LEFT, row);
            console_write("", INSIDE_WIDTH);
        }
        return SlotContent::beyond_the_last;
    }

    std::uint8_t* record1 = record_bytes(state.files[FIRST_FILE].buffer, state.current_record);
    std::uint8_t* record2 = record_bytes(state.files[SECOND_FILE].buffer, state.current_record);
    switch (state.current_part) {
        case PART_CODE1:
            console_goto(INSIDE_LEFT, y);
            console_dim();
            console_write("Prompt # ");
            console_write_int(state.current_record, RECORD_NUMBER_WIDTH);
            console_write(":");
            console_bright();
            edit_field(mode, CODE1_COLUMN, y, "Code: ", record1 + RECORD_CODE_OFFSET, 1,
                       state.last_key);
            break;
        case PART_CODE2:
            if (single_file_mode(state)) return SlotContent::no_second_file;
            edit_field(mode, CODE2_COLUMN, y, "Code: ", record2 + RECORD_CODE_OFFSET, 1,
                       state.last_key);
            break;
        case PART_TEXT1:
            edit_field(mode, INSIDE_LEFT, static_cast<std::int16_t>(y + 1), "",
                       record1 + RECORD_TEXT_OFFSET, RECORD_EDITED_TEXT_BYTES, state.last_key);
            break;
        case PART_TEXT2:
            if (single_file_mode(state)) return SlotContent::no_second_file;
            edit_field(mode, INSIDE_LEFT, static_cast<std::int16_t>(y + 2), "",
                       record2 + RECORD_TEXT_OFFSET, RECORD_EDITED_TEXT_BYTES, state.last_key);
            break;
        default:
            break;
    }
    return SlotContent::field;
}

void show_all_fields(EditState& state) {
    FieldSlot remembered = state.current_slot;
    for (FieldSlot slot = 1; slot <= LAST_SLOT; ++slot) {
        state.current_slot = slot;
        show_field(state, FieldMode::show);
    }
    state.current_slot = remembered;
}

namespace {

// One field back, as Shift-Tab moves; true when the screen must be redrawn.
bool step_back(EditState& state) {
    std::int16_t& slot = state.current_slot;
    std::int16_t& top = state.top_record;
    if (top > 1 && slot == 1) {
        slot = PARTS_PER_ROW;
        --top;
        return true;
    }
    if (slot > 1) --slot;
    return false;
}

}  // namespace

bool navigate(EditState& state) {
    std::int16_t& slot = state.current_slot;
    std::int16_t& top = state.top_record;
    const int count = state.record_count;
    switch (state.last_key) {
        case KEY_PGUP:
            if (top <= PAGE_RECORDS) {
                slot = 1;
                top = 1;
            } else {
                top = static_cast<std::int16_t>(top - PAGE_RECORDS);
            }
            return true;
        case KEY_UP:
            if (slot > PARTS_PER_ROW) {
                slot = static_cast<std::int16_t>(slot - PARTS_PER_ROW);
                return false;
            }
            if (top > 1) {
                --top;
                return true;
            }
            return false;
        case KEY_DOWN:
            if (slot + PARTS_PER_ROW <= LAST_SLOT) {
                slot = static_cast<std::int16_t>(slot + PARTS_PER_ROW);
                return false;
            }
            if (top + RECORD_ROWS <= count) {
                ++top;
                return true;
            }
            return false;
        case KEY_PGDN:
            if (top + RECORD_ROWS <= count) {
                top = static_cast<std::int16_t>(top + PAGE_RECORDS);
                return true;
            }
            // With one file slot 28 cannot be edited, and the key that led
            // there would only lead there again: the cursor goes to the first
            // file's text of the bottom record row instead (or, when that row
            // is blank, walks back to the last record's text).
            slot = single_file_mode(state) ? static_cast<std::int16_t>(LAST_SLOT - 1) : LAST_SLOT;
            return false;
        case KEY_TAB:
        case KEY_ENTER:
            if (top < count && slot == LAST_SLOT) {
                slot = LAST_SLOT - PARTS_PER_ROW + 1;
                ++top;
                return true;
            }
            if (slot < LAST_SLOT) ++slot;
            return false;
        case KEY_BACKTAB:
            return step_back(state);
        default:
            return false;
    }
}

void run_edit_screen(EditState& state, CountedString<255> title) {
    draw_main_screen(SCREEN_TOP_ROW, SCREEN_BOTTOM_ROW, title);
    console_set_foreground(COLOUR_YELLOW);
    console_goto(FOOTER_MOVE_COLUMN, FOOTER_ROW);
    console_write("UP/DOWN/TAB [move cursor]");
    console_goto(FOOTER_EXIT_COLUMN, FOOTER_ROW);
    console_write("ESC [exit]");

    show_all_fields(state);
    // A slot without a field is passed over. From a record row beyond the
    // last record the cursor walks back a field at a time, to the last field
    // of the last record; on a second file's field in single-file mode it
    // moves on as it came, by the key that led there or on walking back.
    bool walking_back = false;
    do {
        SlotContent content = show_field(state, FieldMode::edit);
        if (content != SlotContent::no_second_file)
            walking_back = content == SlotContent::beyond_the_last;
        bool moved_the_screen = walking_back ? step_back(state) : navigate(state);
        if (moved_the_screen) show_all_fields(state);
        if (observer != nullptr) observer(state);
    } while (state.last_key != KEY_ESC);
}
