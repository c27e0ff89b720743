// A small program around the console device for its end-to-end tests: it
// draws test pictures straight into video memory and reports the keys that
// arrive, so that the terminal side is tested without the editor on top.
//
//   console_driver picture [MARK]  draws pattern 0 and obeys keys (below);
//                                  MARK: file the termination handler writes
//   console_driver keys LOG        appends "character scan" per key to LOG
//   console_driver lines           writes every byte in the line phase
//   console_driver work GATE FILE  a save in small: the screen cleared,
//                                  "Saving: FILE", FILE opened and closed,
//                                  "Saved"; the open waits until a byte
//                                  comes down GATE (a FIFO the test holds),
//                                  as on storage that hangs
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dos/dos_layer.h"
#include "platform/host/process.h"
#include "platform/msdos/dos_services.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "platform/text/ascii.h"
#include "platform/wait/wait.h"
#include "tests/e2e/driver/console_pattern.h"
#include "ui/console.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BREAK = 255;
constexpr int EXIT_USAGE = 2;
constexpr std::uint8_t TYPED_ATTRIBUTE = 0x4F;  // the editor's field being edited
constexpr std::uint8_t BLANK_ON_BLUE = 0x17;
constexpr int LOW_ROWS_FROM = 20;
const char* termination_mark = nullptr;

void append_line(const char* path, const std::string& line) {
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

void draw_pattern(int variant) {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            VideoCell cell = pattern_cell(variant, row, column);
            video_put(column, row, cell.character, cell.attribute);
        }
}

void draw_form() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            VideoCell cell = form_cell(row, column);
            video_put(column, row, cell.character, cell.attribute);
        }
}

int mark_termination(int signal_number) {
    if (termination_mark != nullptr)
        append_line(termination_mark, "terminated " + std::to_string(signal_number) + "\n");
    return 0;
}

// Keys: b/t cursor to the bottom/top row, x types an X at the cursor,
// 0/1 draw pattern 0/1, f the form, c clears, l blanks the lowest rows
// on blue, h/u hold/release termination, q quits.
int run_picture() {
    wait_set_termination_handler(mark_termination);
    draw_pattern(0);
    video_set_cursor(0, 0);
    terminal_screen_touched();
    terminal_refresh();
    for (;;) {
        Keystroke key{};
        if (!wait_for_key(key)) return EXIT_BREAK;
        VideoMemory& memory = video_memory();
        switch (key.character) {
            case 'b':
                video_set_cursor(40, SCREEN_ROWS - 1);
                break;
            case 't':
                video_set_cursor(10, 0);
                break;
            case 'x':
                video_put(memory.cursor_column, memory.cursor_row, 'X', TYPED_ATTRIBUTE);
                video_set_cursor(memory.cursor_column + 1, memory.cursor_row);
                break;
            case '0':
            case '1':
                draw_pattern(key.character - '0');
                break;
            case 'f':
                draw_form();
                video_set_cursor(1, 3);
                break;
            case 'c':
                video_reset(memory.video_mode, ATTR_DEFAULT);
                break;
            case 'l':
                for (int row = LOW_ROWS_FROM; row < SCREEN_ROWS; ++row)
                    for (int column = 0; column < SCREEN_COLUMNS; ++column)
                        video_put(column, row, ' ', BLANK_ON_BLUE);
                break;
            case 'h':
                wait_hold_termination(true);
                video_put(0, 0, 'H', ATTR_DEFAULT);
                break;
            case 'u':
                video_put(0, 0, 'U', ATTR_DEFAULT);
                terminal_refresh();
                wait_hold_termination(false);
                break;
            case 'q':
                return EXIT_OK;
            default:
                break;
        }
        terminal_refresh();
    }
}

int run_keys(const char* log) {
    for (;;) {
        Keystroke key{};
        if (!wait_for_key(key)) {
            append_line(log, "break\n");
            return EXIT_BREAK;
        }
        append_line(log,
                    std::to_string(key.character) + " " + std::to_string(key.scan_code) + "\n");
    }
}

// Every byte but the three that move the cursor, each as its glyph, then
// CR LF; then the moving ones at work: "ab", BS, "c", CR, "d", LF.
int run_lines() {
    std::string all;
    for (int value = 0; value < PATTERN_VALUES; ++value) {
        if (value == CHAR_CR || value == CHAR_LF || value == CHAR_BS || value == CHAR_BEL) continue;
        all.push_back(static_cast<char>(value));
    }
    terminal_text_written(all);
    terminal_text_written("\r\nab\bc\rd\n\r");
    return EXIT_OK;
}

int gate_fd = -1;

void gated_services(DosRegisters& regs) {
    if (regs.ax >> 8 == DOS_OPEN) {
        char byte = 0;
        (void)!read(gate_fd, &byte, 1);
    }
    dos_posix_services(regs);
}

int run_work(const char* gate, const char* file) {
    gate_fd = open(gate, O_RDONLY | O_CLOEXEC);
    if (gate_fd < 0) return EXIT_USAGE;
    dos_set_handler(gated_services);
    console_clear();
    console_write("Saving: ");
    console_write(file);
    console_newline();
    std::int16_t handle = dos_open(file, DOS_MODE_READ_WRITE);
    if (handle != -1) dos_close(handle);
    console_write("Saved");
    console_newline();
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return EXIT_USAGE;
    std::string mode = argv[1];
    if (mode == "work" && argc > 3) {
        console_init();
        process_exit(run_work(argv[2], argv[3]));
    }
    wait_open();
    if (mode == "picture") {
        if (argc > 2) termination_mark = argv[2];
        process_exit(run_picture());
    }
    if (mode == "keys" && argc > 2) process_exit(run_keys(argv[2]));
    if (mode == "lines") process_exit(run_lines());
    process_exit(EXIT_USAGE);
}
