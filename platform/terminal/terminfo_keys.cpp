// Reads the key strings of the terminal's terminfo entry for the key decoder.
#include "platform/terminal/terminfo_keys.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/pc/pc.h"

// Last: it defines a macro for every capability name.
// clang-format off
#include <term.h>
// clang-format on

namespace {

struct KeyCapability {
    const char* name;
    Keystroke key;
};

constexpr std::array<KeyCapability, 22> KEY_CAPABILITIES = {{
    {"kcuu1", {0, SCAN_UP}},    {"kcud1", {0, SCAN_DOWN}}, {"kcub1", {0, SCAN_LEFT}},
    {"kcuf1", {0, SCAN_RIGHT}}, {"khome", {0, SCAN_HOME}}, {"kend", {0, SCAN_END}},
    {"kpp", {0, SCAN_PGUP}},    {"knp", {0, SCAN_PGDN}},   {"kich1", {0, SCAN_INS}},
    {"kdch1", {0, SCAN_DEL}},   {"kcbt", {0, SCAN_TAB}},   {"kent", {CHAR_CR, SCAN_ENTER}},
    {"kf1", {0, SCAN_F1}},      {"kf2", {0, SCAN_F1 + 1}}, {"kf3", {0, SCAN_F1 + 2}},
    {"kf4", {0, SCAN_F1 + 3}},  {"kf5", {0, SCAN_F1 + 4}}, {"kf6", {0, SCAN_F1 + 5}},
    {"kf7", {0, SCAN_F1 + 6}},  {"kf8", {0, SCAN_F1 + 7}}, {"kf9", {0, SCAN_F1 + 8}},
    {"kf10", {0, SCAN_F1 + 9}},
}};

// tigetstr gives a null pointer for a capability the entry lacks and -1 for a
// name that is not a string capability.
const char* capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

}  // namespace

std::vector<KeySequence> terminfo_key_sequences() {
    std::vector<KeySequence> keys;
    if (cur_term == nullptr) return keys;
    for (const KeyCapability& cap : KEY_CAPABILITIES) {
        const char* value = capability(cap.name);
        if (value == nullptr) continue;
        std::string bytes(value);
        if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
        keys.push_back({bytes, cap.key});
    }
    return keys;
}

std::uint8_t terminfo_backspace_byte() {
    constexpr std::uint8_t DEL = 0x7F;
    if (cur_term == nullptr) return DEL;
    const char* value = capability("kbs");
    if (value == nullptr || std::strlen(value) != 1) return DEL;
    auto byte = static_cast<std::uint8_t>(value[0]);
    return byte == CHAR_BS ? CHAR_BS : DEL;
}
