// The one wait: the only place where the program waits, for a key or for
// time (the tick clock's sleep). There, and only there, in one poll() of the
// terminal's input and the signals' self-pipe, the terminal is brought up to
// date with video memory, the signals are served and the terminal's input is
// decoded into the keystroke queue.
#pragma once

#include <cstdint>

#include "platform/pc/keyboard.h"

// Opens the terminal and sets up the decoding of its keys; from then on the
// process's way out brings the terminal up to date and puts it back.
void wait_open();

// The next keystroke, waiting for one as long as it takes: from the queue,
// else from a test's keyboard feeder, else from the terminal; with no
// terminal to read, Esc, so that a session without one always ends. False
// when the wait ends with Ctrl-Break.
bool wait_for_key(Keystroke& key);
// Sleeps until the tick clock reaches tick (at least the next tick, at most
// a second), watching the terminal meanwhile: keys typed go into the queue,
// and a Ctrl-\ or a signal ends the sleep early. The caller reads the clock
// again. False when a Break is pending: the pause it is part of ends there,
// and the next console operation acts on the Break.
bool wait_for_tick(std::uint32_t tick);
// A safe point of work, taken before and after each file operation: the
// terminal brought up to date with what was written, the keys typed so far
// taken into the queue (a Ctrl-\ among them posts the Break), the signals
// served. Waits for nothing.
void wait_watch();
// A safe point that does not wait: serves what the signals asked for (a
// stop and continue, a resize, a termination). Cheap when nothing is
// pending.
void wait_serve_signals();

// SIGHUP and SIGTERM: the handler runs at the next safe point, not inside
// the signal; after it the process ends with the code it gives, or 128 +
// the signal number when that is 0. The editing run installs one that
// rescues unsaved edits; without one the process just ends.
using TerminationHandler = int (*)(int signal_number);
void wait_set_termination_handler(TerminationHandler handler);
// A save in progress holds off termination until the file being written is
// done; a termination that came in meanwhile ends the process on release.
void wait_hold_termination(bool hold);
// A termination has come in and waits to be served (a hold is keeping it
// off): pauses and retries stop short.
bool wait_termination_pending();
