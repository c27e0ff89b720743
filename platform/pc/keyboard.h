// The BIOS keystroke queue: (character, scan code) pairs as INT 16h hands
// them out. The terminal fills it; the console takes from it.
#pragma once

#include <cstdint>

struct Keystroke {
    std::uint8_t character;  // 0 for keys that only have a scan code
    std::uint8_t scan_code;
    bool operator==(const Keystroke&) const = default;
};

void keyboard_push(Keystroke key);  // a full queue drops the key, as the BIOS does
bool keyboard_pop(Keystroke& key);  // false when the queue is empty
bool keyboard_empty();
void keyboard_flush();

// INT 16h function 00h: the next keystroke, waiting for one. While the queue
// is empty the feeder is called to fill it; the terminal installs one that
// reads the keyboard and returns false when the wait is cut short (Ctrl-Break),
// and then keyboard_wait returns false too. Without a feeder (headless) an
// empty queue gives Esc, so that a scripted session always comes to an end.
using KeyboardFeeder = bool (*)();
void keyboard_set_feeder(KeyboardFeeder feeder);
bool keyboard_wait(Keystroke& key);
