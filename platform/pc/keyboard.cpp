#include "platform/pc/keyboard.h"

#include <vector>

namespace {
// A ring that grows when it is full; nothing is taken before the first key,
// so that start-up with little memory does not fail here.
constexpr std::size_t FIRST_CAPACITY = 256;
std::vector<Keystroke> ring;
std::size_t head = 0;  // next to take
std::size_t count = 0;
KeyboardFeeder feeder = nullptr;

void grow() {
    std::vector<Keystroke> larger;
    larger.reserve(ring.empty() ? FIRST_CAPACITY : ring.size() * 2);
    for (std::size_t i = 0; i < count; ++i)
        larger.push_back(ring[(head + i) % ring.size()]);
    larger.resize(larger.capacity());
    ring.swap(larger);
    head = 0;
}
}  // namespace

bool keyboard_push(Keystroke key) {
    if (count >= KEYBOARD_QUEUE_LIMIT) return false;
    if (count == ring.size()) grow();
    ring[(head + count) % ring.size()] = key;
    ++count;
    return true;
}

bool keyboard_pop(Keystroke& key) {
    if (count == 0) return false;
    key = ring[head];
    head = (head + 1) % ring.size();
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
