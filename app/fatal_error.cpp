#include "app/fatal_error.h"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/plain_text.h"
#include "app/rescue.h"
#include "platform/host/process.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "platform/text/cp437.h"
#include "platform/text/locale_text.h"
#include "ui/console.h"

namespace {

// Held from the start and given back when memory runs out. The rescue and
// its lines need none of it (they allocate nothing); whatever the C library
// still asks for on the way out finds it.
constexpr std::size_t MEMORY_RESERVE_BYTES = 256 * 1024;
// What start-up needs beyond that, tried once before the terminal is set
// up: the terminfo library does not check its own allocations, and would
// crash where memory is that short.
constexpr std::size_t START_UP_HEADROOM_BYTES = 1024 * 1024;
constexpr char PRINTABLE_FIRST = ' ';
constexpr char PRINTABLE_LAST = '~';

void* memory_reserve = nullptr;
bool out_of_memory_seen = false;

// Called by every allocation that fails (std::bad_alloc would otherwise end
// the run with SIGABRT), at any moment: nothing here allocates. Nothing
// more is drawn either, as painting would: the terminal is given back as it
// is, and the lines go to standard error after it.
void out_of_memory() {
    if (out_of_memory_seen) {
        // The way out itself ran out of memory: the terminal back, and out.
        terminal_restore();
        std::_Exit(EXIT_FATAL);
    }
    out_of_memory_seen = true;
    std::free(memory_reserve);
    memory_reserve = nullptr;
    rescue_lines_below_picture();
    terminal_restore();
    int code = rescue_edits(0);
    process_exit_note("Error: Not enough memory to go on");
    process_exit(code != 0 ? code : EXIT_FATAL);
}

// An error line of the screen: the PC rows it takes, how many columns of
// them, and the line as standard error would show it.
struct ErrorLine {
    int first_row;
    int last_row;
    int columns;
    std::string note;
};
std::vector<ErrorLine> error_lines;
// Once one line cannot be seen whole, every line goes to standard error
// too, so that they stand there together and in order.
bool error_lines_noted = false;

void note_whole(const ErrorLine& line) {
    process_exit_note(line.note);
}

// Writes a line on the screen from the cursor on, and keeps it for standard
// error as well whenever the terminal cannot show it whole: a terminal
// narrower than the PC screen, or too short for the rows that hold it.
void show_error_line(std::string_view cp437_line, std::string note) {
    const VideoMemory& memory = video_memory();
    const int cells = memory.cursor_column + static_cast<int>(cp437_line.size());
    console_write(cp437_line);
    // A line that fills its last row has taken the cursor on to the next.
    int last_row = memory.cursor_row;
    if (memory.cursor_column == 0 && !cp437_line.empty()) --last_row;
    console_newline();
    const int rows = cells == 0 ? 1 : (cells - 1) / SCREEN_COLUMNS + 1;
    error_lines.push_back(
        {last_row - rows + 1, last_row, rows > 1 ? SCREEN_COLUMNS : cells, std::move(note)});
    if (error_lines_noted) {
        note_whole(error_lines.back());
        return;
    }
    // A line written later can push an earlier one out of a short view.
    for (const ErrorLine& line : error_lines) {
        if (terminal_shows_whole(line.first_row, line.last_row, line.columns)) continue;
        error_lines_noted = true;
        for (const ErrorLine& each : error_lines)
            note_whole(each);
        return;
    }
}

// A CP437 text as standard error shows it: its printable ASCII as it is,
// in a UTF-8 locale its other glyphs too, and '?' for the rest.
std::string cp437_shown(std::string_view cp437_text) {
    const bool utf8 = locale_codeset_is_utf8(locale_codeset());
    std::string text;
    for (char ch : cp437_text) {
        auto byte = static_cast<std::uint8_t>(ch);
        if (ch >= PRINTABLE_FIRST && ch <= PRINTABLE_LAST)
            text += ch;
        else if (utf8 && byte >= 0x80)
            text += cp437_glyph_utf8(byte);
        else
            text += '?';
    }
    return text;
}

}  // namespace

void write_error_line(std::string_view message) {
    PlainText note;
    rescue_shown_text(note.add("Error: "), message);
    show_error_line("Error: " + locale_text_to_cp437(message), std::string(note.view()));
}

void fatal_error(CountedString<255> message) {
    std::string line = "Error: " + message.str();
    show_error_line(line, cp437_shown(line));
    process_exit(EXIT_FATAL);
}

bool fatal_error_reserve_memory() {
    memory_reserve = std::malloc(MEMORY_RESERVE_BYTES);
    void* headroom = std::malloc(START_UP_HEADROOM_BYTES);
    std::free(headroom);
    return memory_reserve != nullptr && headroom != nullptr;
}

void fatal_error_watch_memory() {
    std::set_new_handler(out_of_memory);
}
