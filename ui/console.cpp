#include "ui/console.h"

#include <charconv>
#include <cstddef>
#include <string>

#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "platform/text/ascii.h"
#include "platform/wait/wait.h"

std::uint8_t current_attribute = ATTR_DEFAULT;
bool direct_video = true;

namespace {

constexpr int EXIT_BREAK = 255;
constexpr std::uint8_t BACKGROUND_SHIFT = 4;
constexpr int FOREGROUND_COLOURS = 16;
constexpr int BACKGROUND_COLOURS = 8;
// Stands in for BEL, BS, LF and CR of a record's own bytes in the text handed
// to a line-phase terminal, where they would act rather than show.
constexpr char CONTROL_STAND_IN = '?';

// The scan code of an extended key, handed out by the read after the one that
// returned 0.
bool scan_code_pending = false;
std::uint8_t pending_scan_code = 0;
std::uint8_t last_scan_code = 0;  // of the keystroke read last
BreakHandler break_handler = nullptr;

bool video_mode_supported(std::uint8_t mode) {
    return mode <= 3 || mode == VIDEO_MODE_MONO;
}

struct Cursor {
    int column;  // 0-based
    int row;
};

Cursor cursor_now() {
    Cursor cursor{};
    bios_get_cursor(cursor.column, cursor.row);
    return cursor;
}

void place_cursor(Cursor cursor) {
    if (direct_video) {
        video_set_cursor(cursor.column, cursor.row);
    } else {
        bios_set_cursor(cursor.column, cursor.row);
    }
}

void scroll_screen() {
    if (direct_video) {
        video_scroll_up(current_attribute);
    } else {
        bios_scroll_up(1, current_attribute);
    }
}

// Moving down from the bottom row scrolls the screen instead.
void cursor_down(Cursor& cursor) {
    if (cursor.row + 1 >= SCREEN_ROWS) {
        scroll_screen();
        cursor.row = SCREEN_ROWS - 1;
    } else {
        ++cursor.row;
    }
}

void put_glyph(Cursor& cursor, std::uint8_t character) {
    if (direct_video) {
        video_put(cursor.column, cursor.row, character, current_attribute);
    } else {
        // Function 09h writes at the cursor, so the cursor must be there first.
        bios_set_cursor(cursor.column, cursor.row);
        bios_write_char_attr(character, current_attribute, 1);
    }
    ++cursor.column;
    // Wrapping at once is what makes a character in the bottom-right cell
    // scroll the screen.
    if (cursor.column >= SCREEN_COLUMNS) {
        cursor.column = 0;
        cursor_down(cursor);
    }
    if (!direct_video) bios_set_cursor(cursor.column, cursor.row);
}

// One byte of the program's own text; returns false for BEL, which beeps and
// is not part of what the terminal is handed. The PC's BIOS sounded it
// through the speaker; here the terminal is the speaker.
bool put_byte(Cursor& cursor, std::uint8_t character) {
    switch (character) {
        case CHAR_BEL:
            terminal_beep();
            return false;
        case CHAR_BS:
            if (cursor.column > 0) --cursor.column;
            place_cursor(cursor);
            return true;
        case CHAR_LF:
            cursor_down(cursor);
            place_cursor(cursor);
            return true;
        case CHAR_CR:
            cursor.column = 0;
            place_cursor(cursor);
            return true;
        default:
            put_glyph(cursor, character);
            return true;
    }
}

// Only a terminal in its line phase is handed the bytes written; on the
// editing screen it shows video memory, and the copy would go unread.
bool text_goes_to_the_terminal() {
    return !terminal_in_screen_phase();
}

void write_blanks(Cursor& cursor, std::string& written, bool collect, int count) {
    for (int i = 0; i < count; ++i) {
        put_glyph(cursor, CHAR_BLANK);
        if (collect) written.push_back(static_cast<char>(CHAR_BLANK));
    }
}

void write_text(std::string_view text, int width) {
    Cursor cursor = cursor_now();
    std::string written;
    bool collect = text_goes_to_the_terminal();
    int length = static_cast<int>(text.size());
    if (width > length) write_blanks(cursor, written, collect, width - length);
    for (char byte : text) {
        if (put_byte(cursor, static_cast<std::uint8_t>(byte)) && collect) written.push_back(byte);
    }
    place_cursor(cursor);
    terminal_text_written(written);
}

[[noreturn]] void break_sequence() {
    keyboard_flush();
    scan_code_pending = false;
    // Written without the Break check, which would only come back here.
    write_text("^C\r\n", 0);
    BreakHandler handler = break_handler;
    break_handler = nullptr;
    int code = handler != nullptr ? handler() : 0;
    process_exit(code != 0 ? code : EXIT_BREAK);
}

void end_of_operation() {
    wait_serve_signals();
    if (signals_break_requested()) break_sequence();
}

}  // namespace

void console_init() {
    wait_open();
    std::uint8_t mode = terminal_video_mode();
    if (!video_mode_supported(mode)) mode = VIDEO_MODE_COLOUR;
    video_memory().video_mode = mode;
    std::uint8_t character = 0;
    std::uint8_t attr = 0;
    bios_read_char_attr(character, attr);
    current_attribute = static_cast<std::uint8_t>(attr & ~ATTR_BLINK);
    direct_video = true;
    scan_code_pending = false;
}

void console_goto(int column, int row) {
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    place_cursor({column - 1, row - 1});
    terminal_screen_touched();
}

void console_clear() {
    if (direct_video) {
        for (int row = 0; row < SCREEN_ROWS; ++row)
            video_fill(0, row, SCREEN_COLUMNS, CHAR_BLANK, current_attribute);
    } else {
        bios_scroll_up(SCREEN_ROWS, current_attribute);
    }
    place_cursor({0, 0});
    terminal_screen_touched();
}

void console_clear_eol() {
    Cursor cursor = cursor_now();
    int count = SCREEN_COLUMNS - cursor.column;
    if (direct_video) {
        video_fill(cursor.column, cursor.row, count, CHAR_BLANK, current_attribute);
    } else {
        bios_write_char_attr(CHAR_BLANK, current_attribute, count);
    }
    // Nothing for the terminal's flow; in screen phase it catches up.
    terminal_text_written({});
}

void console_set_foreground(int colour) {
    int attr = (current_attribute & ATTR_BACKGROUND_MASK) | (colour & (FOREGROUND_COLOURS - 1));
    if (colour >= FOREGROUND_COLOURS) attr |= ATTR_BLINK;
    current_attribute = static_cast<std::uint8_t>(attr);
}

void console_set_background(int colour) {
    int background = (colour & (BACKGROUND_COLOURS - 1)) << BACKGROUND_SHIFT;
    current_attribute =
        static_cast<std::uint8_t>((current_attribute & ~ATTR_BACKGROUND_MASK) | background);
}

void console_dim() {
    current_attribute = static_cast<std::uint8_t>(current_attribute & ~ATTR_INTENSITY);
}

void console_bright() {
    current_attribute = static_cast<std::uint8_t>(current_attribute | ATTR_INTENSITY);
}

void console_write(std::string_view text, int width) {
    write_text(text, width);
    end_of_operation();
}

void console_write_glyphs(std::string_view text) {
    Cursor cursor = cursor_now();
    std::string written;
    bool collect = text_goes_to_the_terminal();
    for (char byte : text) {
        auto character = static_cast<std::uint8_t>(byte);
        put_glyph(cursor, character);
        if (!collect) continue;
        bool acts = character == CHAR_BEL || character == CHAR_BS || character == CHAR_LF ||
                    character == CHAR_CR;
        written.push_back(acts ? CONTROL_STAND_IN : byte);
    }
    place_cursor(cursor);
    terminal_text_written(written);
    end_of_operation();
}

void console_write_int(std::int32_t value, int width) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    console_write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
}

void console_newline() {
    console_write("\r\n");
}

std::uint8_t console_read_key() {
    std::uint8_t result = 0;
    if (scan_code_pending) {
        scan_code_pending = false;
        result = pending_scan_code;
    } else {
        Keystroke key{};
        if (!wait_for_key(key)) break_sequence();
        result = key.character;
        last_scan_code = key.scan_code;
        if (result == 0) {
            scan_code_pending = true;
            pending_scan_code = key.scan_code;
        }
    }
    end_of_operation();
    return result;
}

std::uint8_t console_last_scan_code() {
    return last_scan_code;
}

void console_set_break_handler(BreakHandler handler) {
    break_handler = handler;
}
