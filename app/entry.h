// The program's entry: starts the modules in their fixed order, looks at the
// command line, and either writes the usage text or runs one editing
// session; both ways end with the sign-off and exit code 0.
#pragma once

[[noreturn]] void kelmor_main(int argc, char** argv);
