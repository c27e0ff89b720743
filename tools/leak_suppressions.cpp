// In the sanitizer build only: libgettextpo never frees an entry's msgctxt
// (its message_free leaves it), which LeakSanitizer would report at every
// exit of a program that reads or writes a PO file. Quietly, so that what
// the program writes to standard error stays its own.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgettextpo\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
