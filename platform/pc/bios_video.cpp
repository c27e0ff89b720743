/*
 * Passes each call on to the shared video memory, whose cursor is the implied position for reading
 * and writing cells, so callers place it first.
 */
#include "platform/pc/bios_video.h"

#include "platform/pc/video_memory.h"

void bios_set_cursor(int column, int row) {
    video_set_cursor(column, row);
}

void bios_get_cursor(int& column, int& row) {
    column = video_memory().cursor_column;
    row = video_memory().cursor_row;
}

void bios_scroll_up(int lines, std::uint8_t blank_attr) {
    // Zero or negative lines scroll nothing; after SCREEN_ROWS passes the whole screen is blank
    // already.
    for (int i = 0; i < lines && i < SCREEN_ROWS; ++i)
        video_scroll_up(blank_attr);
}

void bios_read_char_attr(std::uint8_t& character, std::uint8_t& attr) {
    VideoCell cell = video_get(video_memory().cursor_column, video_memory().cursor_row);
    character = cell.character;
    attr = cell.attribute;
}

void bios_write_char_attr(std::uint8_t character, std::uint8_t attr, int count) {
    // Like the BIOS, the characters go from the cursor on and the cursor stays.
    int column = video_memory().cursor_column;
    int row = video_memory().cursor_row;
    for (int i = 0; i < count; ++i) {
        // Wraps at the right edge: from column 78 of row 2, i = 3 gives 241, column 1 of row 3.
        int position = row * SCREEN_COLUMNS + column + i;
        if (position >= SCREEN_COLUMNS * SCREEN_ROWS) break;
        video_put(position % SCREEN_COLUMNS, position / SCREEN_COLUMNS, character, attr);
    }
}
