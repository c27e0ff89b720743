// Placeholder console device until the terminal arrives: standard output only.
#include <unistd.h>

#include <cstdio>

#include "platform/pc.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {
// Latched by the first screen touch and never reset here. From then on text is no longer echoed to
// standard output.
bool screen_phase = false;
}

void terminal_open() {}
bool terminal_present() { return false; }
bool terminal_can_address() { return false; }
std::uint8_t terminal_video_mode() { return VIDEO_MODE_COLOUR; }
void terminal_text_written(std::string_view bytes) {
    if (!screen_phase) (void)!write(STDOUT_FILENO, bytes.data(), bytes.size());
}
void terminal_screen_touched() { screen_phase = true; }
bool terminal_in_screen_phase() { return screen_phase; }
void terminal_refresh() {}
void terminal_beep() {}
void terminal_restore() {}

namespace {
ExitHook exit_hook = nullptr;
bool break_flag = false;
}  // namespace

[[noreturn]] void process_exit(int code) {
    // The terminal is restored before the hook runs, so the hook can't count on screen state.
    // _exit then skips atexit handlers and stdio flushing, which leaves any such cleanup to the
    // hook.
    terminal_restore();
    if (exit_hook != nullptr) exit_hook(code);
    _exit(code);
}
void process_set_exit_hook(ExitHook hook) { exit_hook = hook; }
bool break_requested() { return break_flag; }
// Repeated requests merge into one, which stays pending until break_clear.
void break_request() { break_flag = true; }
void break_clear() { break_flag = false; }
void process_set_termination_handler(TerminationHandler) {}
void process_hold_termination(bool) {}
void process_service_signals() {}
