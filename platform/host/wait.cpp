// The keyboard side of the terminal: waits for bytes or a signal, decodes
// the bytes into PC keystrokes and fills the BIOS keystroke queue.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/keys/key_decoder.h"
#include "platform/pc/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_device.h"
#include "platform/terminal/terminfo.h"

namespace {

constexpr int WAIT_FOREVER = -1;
constexpr std::size_t READ_BYTES = 4096;
constexpr std::uint8_t DEFAULT_BACKSPACE = 0x7F;

int input_fd = -1;
bool input_lost = false;  // hung up: only signals can wake us now
KeyDecoder decoder;
std::vector<DecodedInput> decoded;

// Pushes the keys in order. Ctrl-\ is the Break request and ends the wait;
// what came after it is dropped with the rest of the queue.
bool deliver(bool& delivered) {
    for (const DecodedInput& input : decoded) {
        if (input.ctrl_break) {
            decoded.clear();
            break_request();
            return false;
        }
        keyboard_push(input.key);
        delivered = true;
    }
    decoded.clear();
    return true;
}

void terminal_lost() {
    input_lost = true;
    signals_post_hangup();
}

}  // namespace

void terminal_input_open(int fd, bool terminfo_loaded, KeyInputEncoding encoding) {
    input_fd = fd;
    std::vector<KeySequence> key_strings;
    std::uint8_t backspace = DEFAULT_BACKSPACE;
    if (terminfo_loaded) {
        key_strings = terminfo_key_sequences();
        backspace = terminfo_backspace_byte();
    }
    key_decoder_init(decoder, key_strings, encoding, backspace);
    keyboard_set_feeder(terminal_feed_keys);
}

bool terminal_feed_keys() {
    for (;;) {
        process_service_signals();
        if (break_requested()) return false;
        terminal_refresh();

        pollfd waits[2] = {};
        nfds_t count = 0;
        waits[count++] = {signals_wake_fd(), POLLIN, 0};
        if (!input_lost) waits[count++] = {input_fd, POLLIN, 0};
        int timeout = key_decoder_waiting(decoder) ? KEY_DECODER_WAIT_MS : WAIT_FOREVER;
        int ready = poll(waits, count, timeout);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            terminal_lost();
            continue;
        }
        bool delivered = false;
        if (ready == 0) {
            key_decoder_timeout(decoder, decoded);
            if (!deliver(delivered)) return false;
            if (delivered) return true;
            continue;
        }
        if (input_lost || (waits[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0)
            continue;
        char bytes[READ_BYTES];
        ssize_t got = read(input_fd, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            terminal_lost();
            continue;
        }
        key_decoder_feed(decoder, std::string_view(bytes, static_cast<std::size_t>(got)), decoded);
        if (!deliver(delivered)) return false;
        if (delivered) return true;
    }
}
