// The BIOS keystroke queue: (character, scan code) pairs as INT 16h hands
// them out. The wait fills it from the terminal; the console takes from it.
#pragma once

#include <cstddef>
#include <cstdint>

struct Keystroke {
    std::uint8_t character;  // 0 for keys that only have a scan code
    std::uint8_t scan_code;
    bool operator==(const Keystroke&) const = default;
};

// The PC's queue holds 15 keys; this one holds every key typed while the
// program is busy (a pasted page arrives in one burst, during a pause as
// well), up to a limit no typing reaches, so that a flood of input cannot
// take all memory.
inline constexpr std::size_t KEYBOARD_QUEUE_LIMIT = std::size_t{1} << 20;
// False when the queue is full: the key is dropped, as the BIOS drops it.
bool keyboard_push(Keystroke key);
bool keyboard_pop(Keystroke& key);  // false when the queue is empty
bool keyboard_empty();
void keyboard_flush();

// A test double for the terminal's keys: while it is installed, the wait
// calls it whenever the queue is empty, and it pushes the next keys (false
// ends the wait as Ctrl-Break does). nullptr removes it.
using KeyboardFeeder = bool (*)();
void keyboard_set_feeder(KeyboardFeeder feeder);
KeyboardFeeder keyboard_feeder();
