// The program's entry: start-up, the command line, the usage text and the
// sign-off, and fatal_error.
#pragma once

#include "ui/counted_string.h"

[[noreturn]] void kelmor_main(int argc, char** argv);
[[noreturn]] void fatal_error(CountedString<255> message);
