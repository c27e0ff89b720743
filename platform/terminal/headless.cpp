// The headless screen switch.
#include "platform/terminal/headless.h"

namespace {
// Off until enabled; one plain flag for the whole process, without locking.
bool enabled_flag = false;
}

void headless_screen_enable(bool enabled) {
    enabled_flag = enabled;
}
bool headless_screen_enabled() {
    return enabled_flag;
}
