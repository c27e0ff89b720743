// The end of the process. Exit codes are the program's own interface.
#pragma once

#include <string_view>

// Ends the process with code (INT 21h function 4Ch): what has to happen on
// the way out runs first (the leave hook: the wait brings the terminal up to
// date and puts it back). Tests install an exit hook that ends the test
// instead; it must not return.
[[noreturn]] void process_exit(int code);
using ExitHook = void (*)(int code);
void process_set_exit_hook(ExitHook hook);
using LeaveHook = void (*)();
void process_set_leave_hook(LeaveHook hook);
// A line for standard error once the terminal is put back at the end (where
// edits went when the run was ended from outside). Also shown on the
// terminal, while it exists, when standard error goes elsewhere. Allocates
// nothing: the way out of an exhausted memory notes its lines here.
void process_exit_note(std::string_view line);
