// The program's entry: start-up, the command line, the usage text and the
// sign-off, and fatal_error.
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
