// The emulated PC put back to a known state for a test that runs the
// toolkit or the editor in-process: a clear screen in the start-up
// attribute, an empty keyboard with no feeder, no Break pending, direct
// video with the colour scheme, a terminal double (nothing reaches a real
// terminal; the bells it was asked for are counted, none yet), and an exit
// that throws ProgramExit instead of ending the process.
#pragma once

#include <cstdint>

#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "tests/support/program_exit.h"
#include "ui/console.h"
#include "ui/screen.h"

inline TerminalDouble test_terminal;

inline void reset_pc(std::uint8_t mode = VIDEO_MODE_COLOUR) {
    test_terminal = {};
    terminal_set_double(&test_terminal);
    video_reset(mode, ATTR_DEFAULT);
    keyboard_set_feeder(nullptr);
    keyboard_flush();
    signals_clear_break();
    current_attribute = ATTR_DEFAULT;
    direct_video = true;
    colour_scheme = COLOUR_SCHEME;
    process_set_exit_hook(throw_program_exit);
}

// The bells the terminal was asked for since the last reset_pc.
inline int bells_rung() {
    return test_terminal.bells;
}
