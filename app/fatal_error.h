// The ends of a run that cannot go on: fatal_error's one "Error: " line and
// exit code 99, the closing lines that come before such an end, and running
// out of memory, whose way out is held in reserve from the start. Every
// part of the editor may call them; they call only the rescue below them.
#pragma once

#include <string_view>

#include "ui/counted_string.h"

inline constexpr int EXIT_FATAL = 99;

// "Error: " and the message (CP437) as one line, then exit code 99.
[[noreturn]] void fatal_error(CountedString<255> message);
// The same line without ending the program, for a run that has more to
// report before it ends; the message is in the locale's character set (its
// names as given). A line longer than the screen goes on on the next row:
// nothing of it is cut. Whenever the terminal cannot show the error lines
// whole (it is narrower than the PC screen, or too short), they go to
// standard error too, once the terminal is given back.
void write_error_line(std::string_view message);

// Takes, before anything else, the memory that the way out of an
// exhausted memory needs; false when not even that, and what start-up
// needs beyond it, is there.
bool fatal_error_reserve_memory();
// From here on an allocation that fails ends the run as a fatal error does,
// after the edits made so far have gone to their rescue files.
void fatal_error_watch_memory();
