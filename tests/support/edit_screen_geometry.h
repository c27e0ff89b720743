// Where the editing screen puts its fields on the terminal (0-based rows and
// columns, as the pty harness counts): seven record rows of four slots, the
// two codes on the record's first row, its two texts on the next two.
#pragma once

#include "tests/support/pty_harness.h"

inline constexpr int EDIT_SLOTS = 28;
inline constexpr int EDIT_CODE_WIDTH = 1;
inline constexpr int EDIT_TEXT_WIDTH = 75;
// Where the line editor shows OVR or INS.
inline constexpr int EDIT_INDICATOR_ROW = 22;
inline constexpr int EDIT_INDICATOR_COLUMN = 73;

struct FieldPlace {
    int row;
    int value_column;  // where the cursor stands at offset 0
    int width;
};

// Slot 1..28: the first file's code, the second file's code, the first
// file's text, the second file's text, record row by record row.
constexpr FieldPlace field_place(int slot) {
    int record_row = (slot - 1) / 4;
    int part = (slot - 1) % 4 + 1;
    int codes_row = 3 * record_row + 2;
    switch (part) {
        case 1:
            return {codes_row, 35, EDIT_CODE_WIDTH};
        case 2:
            return {codes_row, 55, EDIT_CODE_WIDTH};
        case 3:
            return {codes_row + 1, 1, EDIT_TEXT_WIDTH};
        default:
            return {codes_row + 2, 1, EDIT_TEXT_WIDTH};
    }
}

// The cursor offset characters into the field of slot.
constexpr ScreenPosition field_position(int slot, int offset = 0) {
    FieldPlace place = field_place(slot);
    return {place.row, place.value_column + offset};
}
