#include "platform/pc/keyboard.h"

#include <cstddef>

namespace {
// Larger than the PC's 15 keys: a terminal delivers a pasted line in one
// burst, and none of it should be lost.
constexpr std::size_t QUEUE_SIZE = 4096;
Keystroke queue[QUEUE_SIZE];
std::size_t head = 0;  // next to take
std::size_t count = 0;
KeyboardFeeder feeder = nullptr;
}  // namespace

void keyboard_push(Keystroke key) {
    if (count == QUEUE_SIZE) return;
    queue[(head + count) % QUEUE_SIZE] = key;
    ++count;
}

bool keyboard_pop(Keystroke& key) {
    if (count == 0) return false;
    key = queue[head];
    head = (head + 1) % QUEUE_SIZE;
    --count;
    return true;
}

bool keyboard_empty() {
    return count == 0;
}

void keyboard_flush() {
    head = 0;
    count = 0;
}

void keyboard_set_feeder(KeyboardFeeder new_feeder) {
    feeder = new_feeder;
}

KeyboardFeeder keyboard_feeder() {
    return feeder;
}
