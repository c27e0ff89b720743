/*
 * Collects lines during the run and prints them as the process ends. The exit runs the leave hook,
 * flushes stdio, writes the notes, then calls the exit hook or std::exit.
 */
#include "platform/host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

ExitHook exit_hook = nullptr;
LeaveHook leave_hook = nullptr;
std::string exit_notes;

void write_notes(int fd) {
    std::size_t done = 0;
    while (done < exit_notes.size()) {
        ssize_t put = write(fd, exit_notes.data() + done, exit_notes.size() - done);
        // Notes are best effort: an error or a write of none abandons the rest.
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

void write_exit_notes() {
    if (exit_notes.empty()) return;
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

void process_exit_note(const char* line) {
    exit_notes += line;
    exit_notes += '\n';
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
