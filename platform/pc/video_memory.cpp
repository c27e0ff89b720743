/*
 * Holds the screen in one static object that video_memory hands out by reference. The functions
 * that change it bump generation, so a reader can compare it with the value it last saw; a write
 * through the reference skips both that and the bounds check.
 */
#include "platform/pc/video_memory.h"

#include "platform/text/ascii.h"

namespace {
VideoMemory memory = [] {
    VideoMemory m{};
    for (auto& row : m.cells)
        for (auto& cell : row)
            cell = {CHAR_BLANK, ATTR_DEFAULT};
    m.video_mode = VIDEO_MODE_COLOUR;
    return m;
}();

bool on_screen(int column, int row) {
    return column >= 0 && column < SCREEN_COLUMNS && row >= 0 && row < SCREEN_ROWS;
}
}  // namespace

VideoMemory& video_memory() {
    return memory;
}

void video_reset(std::uint8_t mode, std::uint8_t attr) {
    for (auto& row : memory.cells)
        for (auto& cell : row)
            cell = {CHAR_BLANK, attr};
    memory.cursor_column = 0;
    memory.cursor_row = 0;
    memory.video_mode = mode;
    ++memory.generation;
}

void video_put(int column, int row, std::uint8_t character, std::uint8_t attr) {
    if (!on_screen(column, row)) return;
    memory.cells[row][column] = {character, attr};
    ++memory.generation;
}

VideoCell video_get(int column, int row) {
    if (!on_screen(column, row)) return {CHAR_BLANK, ATTR_DEFAULT};
    return memory.cells[row][column];
}

void video_set_cursor(int column, int row) {
    if (!on_screen(column, row)) return;
    // Setting the cursor where it already stands leaves generation alone.
    if (memory.cursor_column == column && memory.cursor_row == row) return;
    memory.cursor_column = column;
    memory.cursor_row = row;
    ++memory.generation;
}

void video_fill(int column, int row, int count, std::uint8_t character, std::uint8_t attr) {
    // video_put drops cells past the right edge: from column 78, a count of 5 writes only two.
    for (int i = 0; i < count; ++i)
        video_put(column + i, row, character, attr);
}

void video_scroll_up(std::uint8_t attr) {
    // Top to bottom, so each row is copied before it is overwritten; the cursor stays put.
    for (int row = 1; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            memory.cells[row - 1][column] = memory.cells[row][column];
    for (auto& cell : memory.cells[SCREEN_ROWS - 1])
        cell = {CHAR_BLANK, attr};
    ++memory.generation;
}
