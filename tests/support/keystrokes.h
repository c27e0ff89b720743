// Keystrokes as the PC keyboard gives them, for tests that push keys into
// the keyboard queue.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/keyboard.h"
#include "ui/key_codes.h"

// The keystroke the console delivers as a KeyCode: an extended key is a 0
// and its scan code; a control code comes with its key's scan code, since
// with 0 it would be one typed by its number.
inline Keystroke keystroke(KeyCode code) {
    if (code >= EXTENDED_KEY_OFFSET)
        return {0, static_cast<std::uint8_t>(code - EXTENDED_KEY_OFFSET)};
    if (code < CONTROL_SCANS.size()) return {code, CONTROL_SCANS[code]};
    return {code, 0};
}

inline std::vector<Keystroke> keys_of(const std::vector<KeyCode>& codes) {
    std::vector<Keystroke> keys;
    for (KeyCode code : codes)
        keys.push_back(keystroke(code));
    return keys;
}
