#include "platform/terminal/terminfo.h"

#include <cctype>
#include <cstdint>
#include <cstring>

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

std::string string_cap(const char* name) {
    const char* text = tigetstr(name);
    return usable(text) ? terminfo_strip_padding(text) : std::string();
}

// Parameterised strings keep their padding until they are formatted.
std::string format_cap(const char* name) {
    const char* text = tigetstr(name);
    return usable(text) ? std::string(text) : std::string();
}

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

    caps.cup = format_cap("cup");
    caps.hpa = format_cap("hpa");
    caps.vpa = format_cap("vpa");
    caps.cuf = format_cap("cuf");
    caps.cub = format_cap("cub");
    caps.cud = format_cap("cud");
    caps.cuu = format_cap("cuu");
    caps.setaf = format_cap("setaf");
    caps.setab = format_cap("setab");
    caps.setf = format_cap("setf");
    caps.setb = format_cap("setb");
    caps.ich = format_cap("ich");
    caps.ech = format_cap("ech");
    caps.rep = format_cap("rep");

    caps.clear = string_cap("clear");
    caps.home = string_cap("home");
    caps.cr = string_cap("cr");
    caps.cuf1 = string_cap("cuf1");
    caps.cub1 = string_cap("cub1");
    caps.cud1 = string_cap("cud1");
    caps.cuu1 = string_cap("cuu1");
    caps.sgr0 = string_cap("sgr0");
    caps.bold = string_cap("bold");
    caps.blink = string_cap("blink");
    caps.rev = string_cap("rev");
    caps.smacs = string_cap("smacs");
    caps.rmacs = string_cap("rmacs");
    caps.enacs = string_cap("enacs");
    caps.acsc = string_cap("acsc");
    caps.rmam = string_cap("rmam");
    caps.smam = string_cap("smam");
    caps.cnorm = string_cap("cnorm");
    caps.bel = string_cap("bel");
    caps.ich1 = string_cap("ich1");
    caps.smir = string_cap("smir");
    caps.rmir = string_cap("rmir");
    caps.el = string_cap("el");

    caps.am = tigetflag("am") > 0;
    caps.xenl = tigetflag("xenl") > 0;
    caps.msgr = tigetflag("msgr") > 0;
    caps.bce = tigetflag("bce") > 0;
    int colours = tigetnum("colors");
    caps.colors = colours > 0 ? colours : 0;
    int entry_rows = tigetnum("lines");
    int entry_columns = tigetnum("cols");
    caps.size_rows = entry_rows > 0 ? entry_rows : 0;
    caps.size_columns = entry_columns > 0 ? entry_columns : 0;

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
        if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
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
