// The process around the program: its end, Ctrl-Break and the signals that
// reach it. Exit codes and signal numbers are the program's own interface.
#pragma once

// Ends the process with code (INT 21h function 4Ch) after restoring the
// terminal. Tests install a hook that ends the test instead; it must not return.
[[noreturn]] void process_exit(int code);
using ExitHook = void (*)(int code);
void process_set_exit_hook(ExitHook hook);

// Ctrl-Break: set by Ctrl-\ on the keyboard and by SIGINT and SIGQUIT, acted
// on by the console at the end of its next write or key read.
bool break_requested();
void break_request();
void break_clear();

// SIGHUP and SIGTERM: the handler runs at the next safe point (a key wait, a
// pause, a console write), not inside the signal; after it the process ends
// with 128 + the signal number. The editing run installs one that rescues
// unsaved edits; without one the process just ends.
using TerminationHandler = void (*)(int signal_number);
void process_set_termination_handler(TerminationHandler handler);
// A save in progress holds off termination until the file being written is done.
void process_hold_termination(bool hold);

// Handles what the signals asked for: a resize, a stop and continue, a
// termination. Called at every safe point; cheap when nothing is pending.
void process_service_signals();
