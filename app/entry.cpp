// Placeholder entry until the console arrives.
#include "app/entry.h"

#include "platform/process.h"

void kelmor_main(int, char**) { process_exit(0); }
void fatal_error(CountedString<255>) { process_exit(99); }
