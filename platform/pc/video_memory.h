// The emulated text video memory: 80x25 cells of CP437 character and
// attribute, the hardware cursor and the video mode byte of the BIOS data
// area. It is the single truth of what the PC screen shows; the console
// writes into it, the terminal shows it, tests read it.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

struct VideoCell {
    std::uint8_t character;
    std::uint8_t attribute;
    bool operator==(const VideoCell&) const = default;
};

struct VideoMemory {
    VideoCell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int cursor_column;  // 0-based
    int cursor_row;     // 0-based
    std::uint8_t video_mode;
    // Bumped on every change of a cell or of the cursor, so that the terminal
    // can tell cheaply whether there is anything to show.
    std::uint32_t generation;
};

VideoMemory& video_memory();

// Blank screen in attr, cursor at the top-left corner, the given mode byte.
void video_reset(std::uint8_t mode, std::uint8_t attr);

// 0-based positions; positions off the screen are ignored.
void video_put(int column, int row, std::uint8_t character, std::uint8_t attr);
VideoCell video_get(int column, int row);
void video_set_cursor(int column, int row);
void video_fill(int column, int row, int count, std::uint8_t character, std::uint8_t attr);
// Moves every row up by one and blanks the bottom row in attr.
void video_scroll_up(std::uint8_t attr);
