// The bytes a terminal type sends for the PC keys that the editor's tests
// and the benchmark press, from its terminfo entry.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

struct TerminalKeys {
    std::string tab = "\t";
    std::string enter = "\r";
    std::string esc = "\x1b";
    std::string backtab, page_down, page_up, del, ins, home, end, left, right, up, down, backspace;
    // The capabilities the entry lacks; their keys are left empty.
    std::vector<std::string> missing;
};

inline TerminalKeys terminal_keys(const std::string& term) {
    TerminalKeys keys;
    struct Capability {
        const char* name;
        std::string TerminalKeys::*key;
    };
    // clang-format off
    const Capability capabilities[] = {
        {"kcbt", &TerminalKeys::backtab},
        {"knp", &TerminalKeys::page_down},
        {"kpp", &TerminalKeys::page_up},
        {"kdch1", &TerminalKeys::del},
        {"kich1", &TerminalKeys::ins},
        {"khome", &TerminalKeys::home},
        {"kend", &TerminalKeys::end},
        {"kcub1", &TerminalKeys::left},
        {"kcuf1", &TerminalKeys::right},
        {"kcuu1", &TerminalKeys::up},
        {"kcud1", &TerminalKeys::down},
        {"kbs", &TerminalKeys::backspace},
    };
    // clang-format on
    for (const Capability& capability : capabilities) {
        keys.*capability.key = terminfo_string(term, capability.name);
        if ((keys.*capability.key).empty()) keys.missing.push_back(capability.name);
    }
    return keys;
}
