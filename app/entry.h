// The program's entry: starts the modules in their fixed order, looks at the
// command line, and either writes the usage text or runs one editing
// session; both ways end with the sign-off and exit code 0. fatal_error ends
// a run that cannot go on.
#pragma once

#include <string_view>

#include "ui/counted_string.h"

[[noreturn]] void kelmor_main(int argc, char** argv);
// "Error: " and the message as one line, then exit code 99.
[[noreturn]] void fatal_error(CountedString<255> message);
// The same line without ending the program, for a run that has more to
// report before it ends. A line longer than the screen goes on on the next
// row: nothing of it is cut.
void write_error_line(std::string_view message);
