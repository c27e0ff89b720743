#include "app/fatal_error.h"

#include <cstdlib>
#include <new>
#include <string>

#include "app/rescue.h"
#include "platform/host/process.h"
#include "platform/terminal/terminal.h"
#include "ui/console.h"

namespace {

// Held from the start and given back when memory runs out, so that the
// rescue and the error line have room to run.
constexpr std::size_t MEMORY_RESERVE_BYTES = 256 * 1024;
// What start-up needs beyond that, tried once before the terminal is set
// up: the terminfo library does not check its own allocations, and would
// crash where memory is that short.
constexpr std::size_t START_UP_HEADROOM_BYTES = 1024 * 1024;

void* memory_reserve = nullptr;
bool out_of_memory_seen = false;

// Called by every allocation that fails (std::bad_alloc would otherwise end
// the run with SIGABRT).
void out_of_memory() {
    if (out_of_memory_seen) {
        // The way out itself ran out of memory: the terminal back, and out.
        terminal_restore();
        std::_Exit(EXIT_FATAL);
    }
    out_of_memory_seen = true;
    std::free(memory_reserve);
    memory_reserve = nullptr;
    int code = rescue_edits(0);
    // The line goes below whatever the screen shows, from its first column.
    if (terminal_in_screen_phase()) console_clear();
    write_error_line("Not enough memory to go on");
    process_exit(code != 0 ? code : EXIT_FATAL);
}

}  // namespace

void write_error_line(std::string_view message) {
    std::string line("Error: ");
    line.append(message);
    console_write(line);
    console_newline();
}

void fatal_error(CountedString<255> message) {
    write_error_line(message.view());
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
