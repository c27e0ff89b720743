// The test pictures that the console driver draws and the end-to-end tests
// expect: every byte and every attribute of the PC appears in them.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"

// Odd, so that any 256 cells in a row carry all 256 attributes.
inline constexpr int PATTERN_ATTRIBUTE_STEP = 29;
inline constexpr int PATTERN_VALUES = 256;

// Variant 0 and 1 differ in every cell.
inline VideoCell pattern_cell(int variant, int row, int column) {
    int index = row * SCREEN_COLUMNS + column + variant;
    return {static_cast<std::uint8_t>(index % PATTERN_VALUES),
            static_cast<std::uint8_t>(index * PATTERN_ATTRIBUTE_STEP % PATTERN_VALUES)};
}

// A screen like the editor's: a title, a green frame of double and single
// lines, labels and fields in runs of one attribute, one field being edited.
inline VideoCell form_cell(int row, int column) {
    constexpr std::uint8_t TITLE = 0x0E, FRAME = 0x02, LABEL = 0x0F, FIELD = 0x07, EDIT = 0x4F;
    constexpr int LAST_ROW = SCREEN_ROWS - 2;
    constexpr int LAST_COLUMN = SCREEN_COLUMNS - 2;
    constexpr std::uint8_t HORIZONTAL = 205, VERTICAL = 179, CORNERS[4] = {213, 184, 212, 190};
    constexpr std::uint8_t FREE = '_', EDIT_FREE = 176;
    constexpr const char* TITLE_TEXT = "Editing: PCBTEXT  Viewing: PCBTEXT.DEU";
    constexpr const char* LABEL_TEXT = "Prompt #  12:";
    if (row == 0) {
        int offset = column - 20;
        bool inside = offset >= 0 && offset < 38;
        return {static_cast<std::uint8_t>(inside ? TITLE_TEXT[offset] : ' '), TITLE};
    }
    if (row == 1 || row == LAST_ROW) {
        bool top = row == 1;
        if (column == 0) return {CORNERS[top ? 0 : 2], FRAME};
        if (column == LAST_COLUMN) return {CORNERS[top ? 1 : 3], FRAME};
        return {static_cast<std::uint8_t>(column < LAST_COLUMN ? HORIZONTAL : ' '), FRAME};
    }
    if (row > LAST_ROW)
        return {static_cast<std::uint8_t>(column > 0 && column < 11 ? 'F' : ' '), LABEL};
    if (column == 0 || column == LAST_COLUMN) return {VERTICAL, FRAME};
    if (column > LAST_COLUMN) return {' ', FIELD};
    if ((row - 2) % 3 == 0) {
        bool label = column >= 1 && column <= 13;
        return {static_cast<std::uint8_t>(label ? LABEL_TEXT[column - 1] : ' '), LABEL};
    }
    bool text = column < 30;
    if (row == 3) return {static_cast<std::uint8_t>(text ? 'a' + column % 26 : EDIT_FREE), EDIT};
    return {static_cast<std::uint8_t>(text ? 'A' + column % 26 : FREE), text ? LABEL : FIELD};
}
