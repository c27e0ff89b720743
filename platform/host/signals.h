// The signals that reach the process: their handlers only note what came and
// wake the key wait through a self-pipe; the work is done at the next safe
// point (wait_serve_signals), the stop of the process too. A crash runs the
// hook the terminal registers, at once. This module calls nobody.
#pragma once

void signals_install();
// Readable when a signal has come in since the last drain; -1 before install.
int signals_wake_fd();
void signals_drain_wake();

struct PendingSignals {
    bool stop;    // SIGTSTP
    bool resume;  // SIGCONT
    bool resize;  // SIGWINCH
};
// What came in since the last call; taking it clears it.
PendingSignals signals_take();
// The signal that asked the process to end (SIGHUP, SIGTERM), 0 if none.
// It stays pending: the process ends when it is served.
int signals_termination();
// The terminal hung up without a signal (end of file on it).
void signals_post_hangup();
// Stops the process; returns once it is continued.
void signals_stop_self();

// Ctrl-Break: set by SIGINT and SIGQUIT, and by Ctrl-\ on the keyboard
// (signals_post_break); acted on by the console at the end of its next write
// or key read.
bool signals_break_requested();
void signals_post_break();
void signals_clear_break();

// What a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) does before the
// signal takes its course: the terminal puts itself back. It runs inside the
// handler, so it may only do what is safe there.
using CrashHook = void (*)();
void signals_set_crash_hook(CrashHook hook);
