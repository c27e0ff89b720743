#include "platform/wait/wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/keys/key_decoder.h"
#include "platform/pc/tick_clock.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr int WAIT_FOREVER = -1;
constexpr std::size_t READ_BYTES = 4096;
constexpr int EXIT_BY_SIGNAL_BASE = 128;
constexpr std::int64_t US_PER_MS = 1000;
// What a key read gives when there is no terminal to read keys from.
constexpr Keystroke NO_TERMINAL_KEY = {27, 1};

int input_fd = -1;
bool input_lost = false;  // hung up: only signals can wake us now
KeyDecoder decoder;
std::vector<DecodedInput> decoded;

TerminationHandler termination_handler = nullptr;
bool termination_held = false;
// A termination handler may write to the console, which serves signals in
// turn; one service at a time.
bool servicing = false;

// Pushes the keys in order. Ctrl-\ is the Break request; what came after it
// is dropped with the rest of the queue. False when a Break was among them.
// Keys that find the queue full are dropped with one bell, as the PC's BIOS
// beeps; the queue must empty before a later overflow rings again.
bool deliver() {
    static bool overflow_told = false;
    if (keyboard_empty()) overflow_told = false;
    for (const DecodedInput& input : decoded) {
        if (input.ctrl_break) {
            decoded.clear();
            signals_post_break();
            return false;
        }
        if (!keyboard_push(input.key) && !overflow_told) {
            overflow_told = true;
            terminal_beep();
        }
    }
    decoded.clear();
    return true;
}

void terminal_lost() {
    input_lost = true;
    signals_post_hangup();
}

// One look at the terminal's input and the signals, waiting at most
// timeout_ms for either (WAIT_FOREVER: as long as it takes, 0: not at all):
// what the terminal sent goes into the keystroke queue in order, and a
// Ctrl-\ among it posts a Break. The rest of an escape sequence is waited for only
// when the wait allows the whole of its time.
void take_input(int timeout_ms) {
    bool sequence_open = key_decoder_waiting(decoder);
    bool sequence_times_out =
        sequence_open && (timeout_ms == WAIT_FOREVER || timeout_ms >= KEY_DECODER_WAIT_MS);
    if (sequence_times_out) timeout_ms = KEY_DECODER_WAIT_MS;

    pollfd waits[2] = {};
    nfds_t count = 0;
    waits[count++] = {signals_wake_fd(), POLLIN, 0};
    bool reading = input_fd >= 0 && !input_lost;
    if (reading) waits[count++] = {input_fd, POLLIN, 0};
    int ready = poll(waits, count, timeout_ms);
    if (ready < 0) {
        if (errno != EINTR && errno != EAGAIN) terminal_lost();
        return;
    }
    if (ready == 0) {
        if (sequence_times_out) {
            key_decoder_timeout(decoder, decoded);
            deliver();
        }
        return;
    }
    if (!reading || (waits[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    char bytes[READ_BYTES];
    ssize_t got = read(input_fd, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        terminal_lost();
        return;
    }
    key_decoder_feed(decoder, std::string_view(bytes, static_cast<std::size_t>(got)), decoded);
    deliver();
}

// Waits for input or a signal until keys are in the queue; false when the
// wait ends with Ctrl-Break.
bool read_terminal() {
    for (;;) {
        wait_serve_signals();
        if (signals_break_requested()) return false;
        if (!keyboard_empty()) return true;
        terminal_refresh();
        take_input(WAIT_FOREVER);
    }
}

// A pause's sleep, spent watching: it ends early for a signal or for what
// the terminal sends, and the pause reads the clock again.
void watch_while_asleep(std::int64_t us) {
    take_input(static_cast<int>((us + US_PER_MS - 1) / US_PER_MS));
}

// The way out: what video memory holds is on the terminal, and the terminal
// is as it was found.
void leave() {
    terminal_refresh();
    terminal_restore();
}

}  // namespace

void wait_open() {
    terminal_open();
    TerminalKeyboard keyboard = terminal_keyboard();
    input_fd = keyboard.fd;
    input_lost = false;
    if (input_fd >= 0) {
        key_decoder_init(decoder, keyboard.key_strings, keyboard.encoding, keyboard.backspace_byte);
        if (keyboard.encoding == KeyInputEncoding::single_byte)
            key_decoder_read_charset(decoder, keyboard.codeset);
    }
    process_set_leave_hook(leave);
}

bool wait_for_key(Keystroke& key) {
    terminal_refresh();
    while (!keyboard_pop(key)) {
        if (KeyboardFeeder feeder = keyboard_feeder(); feeder != nullptr) {
            if (!feeder()) return false;
        } else if (input_fd < 0) {
            key = NO_TERMINAL_KEY;
            return true;
        } else if (!read_terminal()) {
            return false;
        }
    }
    return true;
}

bool wait_for_tick(std::uint32_t tick) {
    // What a pause follows (a report line) is on the screen while it lasts.
    terminal_refresh();
    if (!signals_break_requested()) tick_clock_sleep_until(tick, watch_while_asleep);
    wait_serve_signals();
    return !signals_break_requested();
}

void wait_watch() {
    terminal_refresh();
    take_input(0);
    wait_serve_signals();
}

void wait_serve_signals() {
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
    if (pending.resume) {
        terminal_resume();
        terminal_refresh();
    }
    if (pending.resize) {
        terminal_resized();
        terminal_refresh();
    }
    int termination = signals_termination();
    if (termination != 0 && !termination_held) {
        TerminationHandler handler = termination_handler;
        termination_handler = nullptr;
        int code = handler != nullptr ? handler(termination) : 0;
        servicing = false;
        process_exit(code != 0 ? code : EXIT_BY_SIGNAL_BASE + termination);
    }
    servicing = false;
}

void wait_set_termination_handler(TerminationHandler handler) {
    termination_handler = handler;
}

void wait_hold_termination(bool hold) {
    termination_held = hold;
    // A termination that came in during the hold ends the process now.
    if (!hold) wait_serve_signals();
}

bool wait_termination_pending() {
    return signals_termination() != 0;
}
