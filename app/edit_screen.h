// The prompt editing screen: a frame with a centred title, a footer, and
// seven prompts at a time, four fields each (the code and the text of both
// files). It reads no keys itself: it acts on the key that ended the edit of
// a field.
#pragma once

#include <cstdint>

#include "app/edit_state.h"
#include "ui/counted_string.h"
#include "ui/line_editor.h"

// The number 1..28 of a field on the screen: record row (slot - 1) div 4,
// part (slot - 1) mod 4 + 1.
using FieldSlot = std::int16_t;

inline constexpr int RECORD_ROWS = 7;
inline constexpr int PARTS_PER_ROW = 4;
inline constexpr FieldSlot LAST_SLOT = RECORD_ROWS * PARTS_PER_ROW;  // 28

inline constexpr int PART_CODE1 = 1;
inline constexpr int PART_CODE2 = 2;
inline constexpr int PART_TEXT1 = 3;
inline constexpr int PART_TEXT2 = 4;

// What a slot holds: a field, or nothing to edit. The key loop passes over
// the slots without a field.
enum class SlotContent : std::uint8_t {
    field,            // shown, or edited until an exit key
    no_second_file,   // a second file's field in single-file mode: nothing drawn
    beyond_the_last,  // a record row beyond the last record: blanked
};

void draw_main_screen(std::int16_t top_row, std::int16_t bottom_row, CountedString<255> title);
SlotContent show_field(EditState& state, FieldMode mode);
void show_all_fields(EditState& state);
// Moves the cursor for the key in state.last_key (Tab, Enter, Shift-Tab, Up,
// Down, Page Up, Page Down); true when the screen must be redrawn (the top
// record changed).
bool navigate(EditState& state);
// The screen of a run: frame, title and footer, then the key loop until Esc.
void run_edit_screen(EditState& state, CountedString<255> title);

// Called after every move of the key loop; lets tests and fuzz targets watch
// the state as a session goes on.
using EditScreenObserver = void (*)(const EditState& state);
void edit_screen_set_observer(EditScreenObserver observer);
