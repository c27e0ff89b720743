// Test support for the screen toolkit: keys fed one at a time through the
// keyboard feeder, what the screen held (and which cells were written) at
// every key read, and cells and rows read back 1-based, as the console
// counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "tests/support/keystrokes.h"
#include "tests/support/pc_reset.h"
#include "ui/key_codes.h"

struct CellPosition {
    int column;  // 1-based, as the console counts
    int row;
    bool operator==(const CellPosition&) const = default;
};

// The state of the screen when the editor asked for a key.
struct KeyRead {
    CellPosition cursor;
    // Cells written since the previous key read (only when poisoning).
    std::vector<CellPosition> written;
    VideoMemory screen;
};

namespace screen_probe {

// Paints every cell between key reads so that the next read can tell which
// cells the key wrote, even where it wrote what was there before.
inline constexpr VideoCell POISON = {0x04, 0x5A};

inline std::vector<Keystroke> script;
inline std::size_t next_key = 0;
inline std::vector<KeyRead> reads;
inline bool poison = false;

inline std::vector<CellPosition> written_cells() {
    std::vector<CellPosition> cells;
    if (!poison) return cells;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            if (!(video_get(column, row) == POISON)) cells.push_back({column + 1, row + 1});
    return cells;
}

inline void paint_poison() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        video_fill(0, row, SCREEN_COLUMNS, POISON.character, POISON.attribute);
}

inline bool feed() {
    const VideoMemory& video = video_memory();
    reads.push_back({{video.cursor_column + 1, video.cursor_row + 1}, written_cells(), video});
    if (poison) paint_poison();
    // A script that runs out ends the edit, as a headless keyboard does.
    keyboard_push(next_key < script.size() ? script[next_key++] : Keystroke{27, 1});
    return true;
}

}  // namespace screen_probe

// Keys for the next edit, delivered one per key read.
inline void script_keys(const std::vector<Keystroke>& keys, bool poison = false) {
    screen_probe::script = keys;
    screen_probe::next_key = 0;
    screen_probe::reads.clear();
    screen_probe::poison = poison;
    if (poison) screen_probe::paint_poison();
    keyboard_set_feeder(screen_probe::feed);
}

// Cells written after the last key read: the last key's work and the final display.
inline std::vector<CellPosition> cells_written_since_last_read() {
    return screen_probe::written_cells();
}

inline VideoCell cell_at(int column, int row) {
    return video_get(column - 1, row - 1);
}

inline CellPosition cursor_at() {
    return {video_memory().cursor_column + 1, video_memory().cursor_row + 1};
}

// count characters of a row from column on, as text.
inline std::string row_text(int row, int column = 1, int count = SCREEN_COLUMNS) {
    std::string text;
    for (int i = 0; i < count && column + i <= SCREEN_COLUMNS; ++i)
        text += static_cast<char>(cell_at(column + i, row).character);
    return text;
}
