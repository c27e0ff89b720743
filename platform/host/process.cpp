#include "platform/host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

ExitHook exit_hook = nullptr;
LeaveHook leave_hook = nullptr;
// A fixed array: the notes are made when memory has run out, too.
constexpr std::size_t EXIT_NOTE_BYTES = 64 * 1024;
char exit_notes[EXIT_NOTE_BYTES];
std::size_t exit_notes_length = 0;

void write_notes(int fd) {
    std::size_t done = 0;
    while (done < exit_notes_length) {
        ssize_t put = write(fd, exit_notes + done, exit_notes_length - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

void write_exit_notes() {
    if (exit_notes_length == 0) return;
    write_notes(STDERR_FILENO);
    if (isatty(STDERR_FILENO)) return;
    // A terminal that has hung up cannot be opened, and then there is
    // nobody there to read it.
    int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) return;
    write_notes(tty);
    close(tty);
}

}  // namespace

void process_exit_note(std::string_view line) {
    // A line that does not fit whole is left out whole: a part of a name
    // would name another file.
    if (line.size() + 1 > EXIT_NOTE_BYTES - exit_notes_length) return;
    std::memcpy(exit_notes + exit_notes_length, line.data(), line.size());
    exit_notes_length += line.size();
    exit_notes[exit_notes_length++] = '\n';
}

[[noreturn]] void process_exit(int code) {
    // Runs before the notes are written, so a note added by the hook still gets out.
    if (leave_hook != nullptr) leave_hook();
    std::fflush(nullptr);
    write_exit_notes();
    // Should the hook return, std::exit still ends the process.
    if (exit_hook != nullptr) exit_hook(code);
    std::exit(code);
}

void process_set_exit_hook(ExitHook hook) {
    exit_hook = hook;
}

void process_set_leave_hook(LeaveHook hook) {
    leave_hook = hook;
}
