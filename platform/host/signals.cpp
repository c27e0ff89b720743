#include "platform/host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

int wake_pipe[2] = {-1, -1};
// Set by a handler before it writes to the pipe, so that the pipe is read only
// when there is something in it and not at every write the program makes.
std::atomic<bool> wake_written = false;
// Lock-free atomics, so that taking a flag cannot lose a signal that comes
// in between reading and clearing it.
std::atomic<int> pending_termination = 0;
std::atomic<bool> pending_stop = false;
std::atomic<bool> pending_resume = false;
std::atomic<bool> pending_resize = false;
std::atomic<bool> break_flag = false;
std::atomic<CrashHook> crash_hook = nullptr;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<CrashHook>::is_always_lock_free);

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int MAX_SIGNAL = 64;
struct sigaction crash_previous[MAX_SIGNAL];

void wake() {
    if (wake_pipe[1] < 0) return;
    int saved_errno = errno;
    wake_written = true;
    char byte = 1;
    // A full pipe already wakes the reader.
    (void)!write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void on_break(int) {
    break_flag = true;
    wake();
}

void on_termination(int signal_number) {
    int none = 0;
    pending_termination.compare_exchange_strong(none, signal_number);
    wake();
}

void on_stop(int) {
    pending_stop = true;
    wake();
}

void on_continue(int) {
    pending_resume = true;
    wake();
}

void on_resize(int) {
    pending_resize = true;
    wake();
}

// The terminal comes back first, then whoever handled the signal before us
// (the default action, or a sanitizer's report) gets it. A fault returns and
// faults again under that handler; a signal sent by someone is sent again.
void on_crash(int signal_number, siginfo_t* info, void*) {
    CrashHook hook = crash_hook;
    if (hook != nullptr) hook();
    sigaction(signal_number, &crash_previous[signal_number], nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    // Interrupted file reads and writes carry on; the key wait is woken by
    // the pipe instead.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

void handle_crash(int signal_number) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(signal_number, &action, &crash_previous[signal_number]);
}

// Asked at every console operation, and nearly always with nothing pending:
// a plain read comes first, and only a flag that is set is taken.
bool take(std::atomic<bool>& flag) {
    return flag.load(std::memory_order_relaxed) && flag.exchange(false);
}

}  // namespace

void signals_install() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = -1;
        wake_pipe[1] = -1;
    }
    handle(SIGINT, on_break);
    handle(SIGQUIT, on_break);
    handle(SIGHUP, on_termination);
    handle(SIGTERM, on_termination);
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_continue);
    handle(SIGWINCH, on_resize);
    for (int signal_number : CRASH_SIGNALS)
        handle_crash(signal_number);
    // A write to a terminal that has gone fails instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
}

int signals_wake_fd() {
    return wake_pipe[0];
}

void signals_drain_wake() {
    if (wake_pipe[0] < 0 || !wake_written.exchange(false)) return;
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

PendingSignals signals_take() {
    return {take(pending_stop), take(pending_resume), take(pending_resize)};
}

int signals_termination() {
    return pending_termination;
}

void signals_post_hangup() {
    on_termination(SIGHUP);
}

void signals_stop_self() {
    // SIGSTOP rather than SIGTSTP's default action, which the kernel ignores
    // in a process group without a shell to continue it.
    raise(SIGSTOP);
}

bool signals_break_requested() {
    return break_flag;
}

void signals_post_break() {
    break_flag = true;
}

void signals_clear_break() {
    break_flag = false;
}

void signals_set_crash_hook(CrashHook hook) {
    crash_hook = hook;
}
