// Terminfo strings for the end-to-end tests (key strings to send). Apart from
// the harness because <term.h> defines macros such as `lines` and `columns`.

// clang-format off
// The harness header comes first, before the macros can reach it.
#include "tests/support/pty_harness.h"
// clang-format on

#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdint>
#include <string>

std::string terminfo_string(const std::string& term, const char* capability) {
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = 0;
    std::string result;
    if (setupterm(term.c_str(), null_fd, &error) == 0) {
        const char* text = tigetstr(capability);
        if (text != nullptr &&
            text != reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1)))
            result = text;
        del_curterm(cur_term);
    }
    if (null_fd >= 0) close(null_fd);
    return result;
}
