// The end of the process, Ctrl-Break, and the work the signals ask for,
// done at the safe points where the program waits or writes.
#include "platform/host/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host/signals.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_device.h"

namespace {

constexpr int EXIT_BY_SIGNAL_BASE = 128;

ExitHook exit_hook = nullptr;
volatile std::sig_atomic_t break_flag = 0;
TerminationHandler termination_handler = nullptr;
bool termination_held = false;
// A termination handler may write to the console, which serves signals in
// turn; one service at a time.
bool servicing = false;

}  // namespace

[[noreturn]] void process_exit(int code) {
    terminal_refresh();
    terminal_restore();
    std::fflush(nullptr);
    if (exit_hook != nullptr) exit_hook(code);
    std::exit(code);
}

void process_set_exit_hook(ExitHook hook) {
    exit_hook = hook;
}

bool break_requested() {
    return break_flag != 0;
}
void break_request() {
    break_flag = 1;
}
void break_clear() {
    break_flag = 0;
}

void process_set_termination_handler(TerminationHandler handler) {
    termination_handler = handler;
}

void process_hold_termination(bool hold) {
    termination_held = hold;
    // A termination that came in during the hold ends the process now.
    if (!hold) process_service_signals();
}

void process_service_signals() {
    if (servicing) return;
    servicing = true;
    signals_drain_wake();
    PendingSignals pending = signals_take();
    if (pending.stop) {
        terminal_suspend();
        signals_stop_self();
        // Continuing is what brings us back here; it is handled below.
        pending = signals_take();
        pending.resume = true;
    }
    if (pending.resume) terminal_resume();
    if (pending.resize) terminal_resized();
    int termination = signals_termination();
    if (termination != 0 && !termination_held) {
        TerminationHandler handler = termination_handler;
        termination_handler = nullptr;
        if (handler != nullptr) handler(termination);
        servicing = false;
        process_exit(EXIT_BY_SIGNAL_BASE + termination);
    }
    servicing = false;
}
