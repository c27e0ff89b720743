// The program's entry: starts the modules in their fixed order, looks at the
// command line, and either writes the usage text or runs one editing session;
// both ways end with the sign-off and exit code 0. fatal_error ends a run
// that cannot go on.
#include "app/entry.h"

#include "app/prompt_files.h"
#include "dos/dos_layer.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "version.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FATAL = 99;

void write_line(std::string_view text) {
    console_write(text);
    console_newline();
}

void write_usage() {
    write_line("Use this program to edit your PCBoard 14.x-15.x PCBTEXT files.");
    write_line("");
    write_line("Usage: kelmor [drive:][\\path\\]pcbtext1 {[drive:][\\path\\]pcbtext2} ");
}

void write_sign_off() {
    write_line("");
    write_line("kelmor " KELMOR_VERSION " (" KELMOR_RELEASE_DATE ")");
    write_line("A prompt file editor for PCBoard 14.x-15.x, made for Unix terminals.");
}

}  // namespace

void write_error_line(CountedString<255> message) {
    CountedString<255> line("Error: ");
    line.append(message);
    write_line(line.view());
}

void fatal_error(CountedString<255> message) {
    write_error_line(message);
    exit_program(EXIT_FATAL);
}

void kelmor_main(int argc, char** argv) {
    console_init();
    init_dos_layer();
    init_screen();

    // The shell has already split the command tail into words.
    int argument_count = argc - 1;
    if (argument_count < 1 || argument_count > 2) {
        write_usage();
    } else {
        edit_prompt_files(argv[1], argument_count == 2 ? argv[2] : "");
    }
    write_sign_off();
    exit_program(EXIT_OK);
}
