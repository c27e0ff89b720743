#include "platform/terminal/terminfo.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/keys/pc_keys.h"
#include "platform/text/ascii.h"

// Last: it defines a macro for every capability name.
// clang-format off
#include <term.h>
// clang-format on

namespace {

// tigetstr answers nullptr for an absent string and (char*)-1 for a name that
// is not a string capability.
bool usable(const char* text) {
    return text != nullptr &&
           text != reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1)) && *text != '\0';
}

std::string read_text(const char* name) {
    const char* text = tigetstr(name);
    return usable(text) ? terminfo_strip_padding(text) : std::string();
}

// Parameterised strings keep their padding until they are formatted.
std::string read_format(const char* name) {
    const char* text = tigetstr(name);
    return usable(text) ? std::string(text) : std::string();
}

// A row has the one field of its kind, and keeps formatted forms only as
// the parameterised string it is.
constexpr bool row_is_whole(const TerminalCapability& cap) {
    bool text = cap.kind == CapKind::text || cap.kind == CapKind::format;
    bool kept = cap.cached != CachedCap::none;
    return (cap.text != nullptr) == text && (cap.flag != nullptr) == (cap.kind == CapKind::flag) &&
           (cap.number != nullptr) == (cap.kind == CapKind::number) && kept == (cap.kept > 0) &&
           (!kept || cap.kind == CapKind::format);
}

constexpr bool same_field(const TerminalCapability& a, const TerminalCapability& b) {
    return (a.text != nullptr && a.text == b.text) || (a.flag != nullptr && a.flag == b.flag) ||
           (a.number != nullptr && a.number == b.number);
}

constexpr bool rows_are_whole_and_apart() {
    constexpr std::size_t rows = std::size(TERMINAL_CAPABILITIES);
    for (std::size_t i = 0; i < rows; ++i) {
        if (!row_is_whole(TERMINAL_CAPABILITIES[i])) return false;
        for (std::size_t j = i + 1; j < rows; ++j)
            if (same_field(TERMINAL_CAPABILITIES[i], TERMINAL_CAPABILITIES[j])) return false;
    }
    return true;
}

// The fields of an aggregate, counted as the most initialisers it takes.
struct AnyField {
    template <typename T>
    operator T() const;
};

template <typename T, typename... Fields>
constexpr std::size_t field_count() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) {
        return field_count<T, Fields..., AnyField>();
    } else {
        return sizeof...(Fields);
    }
}

static_assert(rows_are_whole_and_apart(),
              "a row of TERMINAL_CAPABILITIES lacks the field of its kind, has another, "
              "or names a field that another row names");
// With the rows apart, as many rows as fields means every field has its row.
static_assert(field_count<TerminalCaps>() == std::size(TERMINAL_CAPABILITIES),
              "a field of TerminalCaps has no row in TERMINAL_CAPABILITIES");

bool padding_at(const char* text) {
    if (text[0] != '$' || text[1] != '<') return false;
    const char* p = text + 2;
    while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*' || *p == '/')
        ++p;
    return *p == '>' && p > text + 2;
}

}  // namespace

std::string terminfo_strip_padding(const char* text) {
    std::string result;
    while (*text != '\0') {
        if (padding_at(text)) {
            // strchr cannot return null here: padding_at has just found the '>'.
            text = std::strchr(text, '>') + 1;
            continue;
        }
        result.push_back(*text++);
    }
    return result;
}

std::string terminfo_format(const std::string& format, int p1, int p2) {
    if (format.empty()) return {};
    const char* text = tiparm(format.c_str(), p1, p2);
    return usable(text) ? terminfo_strip_padding(text) : std::string();
}

bool terminfo_load(const char* term_name, int fd, TerminalCaps& caps) {
    caps = TerminalCaps{};
    if (term_name == nullptr || *term_name == '\0') return false;
    int error = 0;
    constexpr int SETUPTERM_OK = 0;
    if (setupterm(term_name, fd, &error) != SETUPTERM_OK) return false;

    for (const TerminalCapability& cap : TERMINAL_CAPABILITIES) {
        switch (cap.kind) {
            case CapKind::text:
                caps.*cap.text = read_text(cap.name);
                break;
            case CapKind::format:
                caps.*cap.text = read_format(cap.name);
                break;
            case CapKind::flag:
                caps.*cap.flag = tigetflag(cap.name) > 0;
                break;
            case CapKind::number: {
                int number = tigetnum(cap.name);
                caps.*cap.number = number > 0 ? number : 0;
                break;
            }
        }
    }

    // A terminal that cannot address the cursor or that prints on paper is
    // a line terminal, whatever else its entry says.
    if (tigetflag("hc") > 0 || tigetflag("gn") > 0) caps.cup.clear();
    return true;
}

std::vector<KeySequence> terminfo_key_sequences() {
    std::vector<KeySequence> keys;
    if (cur_term == nullptr) return keys;
    for (const PcKey& key : PC_KEYS) {
        if (key.terminfo == nullptr) continue;
        const char* value = tigetstr(key.terminfo);
        if (!usable(value)) continue;
        std::string bytes(value);
        bool control_byte = bytes.size() == 1 && static_cast<std::uint8_t>(bytes[0]) < CHAR_BLANK;
        if (!control_byte && (bytes.size() < 2 || bytes[0] != '\x1b')) continue;
        keys.push_back({bytes, {key.character, key.scan_code}});
    }
    return keys;
}

std::uint8_t terminfo_backspace_byte() {
    if (cur_term == nullptr) return CHAR_DEL;
    const char* value = tigetstr("kbs");
    if (!usable(value) || std::strlen(value) != 1) return CHAR_DEL;
    auto byte = static_cast<std::uint8_t>(value[0]);
    return byte == CHAR_BS ? CHAR_BS : CHAR_DEL;
}
