// The headless screen: video memory with nobody looking, for tests and fuzz
// targets that run a whole editing session without a terminal.
#pragma once

void headless_screen_enable(bool enabled);
bool headless_screen_enabled();
