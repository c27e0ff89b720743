#include "app/entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/fatal_error.h"
#include "app/prompt_files.h"
#include "dos/dos_layer.h"
#include "platform/host/process.h"
#include "platform/host/write_all.h"
#include "platform/terminal/terminal.h"
#include "platform/text/locale_text.h"
#include "ui/console.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "version.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr const char* TYPING_VARIABLE = "KELMOR_TYPING";
// Enough of a mistyped value to recognise it, and room for the rest of the line.
constexpr std::size_t SHOWN_VALUE_CHARS = 40;
void write_line(std::string_view text) {
    console_write(text);
    console_newline();
}

constexpr const char* USAGE_LINES[] = {
    "Use this program to edit your PCBoard 14.x-15.x PCBTEXT files.",
    "",
    "Usage: kelmor [drive:][\\path\\]pcbtext1 {[drive:][\\path\\]pcbtext2} ",
};

void write_usage() {
    for (const char* line : USAGE_LINES)
        write_line(line);
}

constexpr const char* SIGN_OFF_TITLE = "kelmor " KELMOR_VERSION " (" KELMOR_RELEASE_DATE ")";

// The command line as a Unix command reads it: --help and --version, and --
// after which every word is a file name; every other word is a file name,
// as on DOS, even one that begins with a dash.
struct CommandLine {
    std::vector<const char*> names;
    const char* option = nullptr;  // the first of --help and --version given
};

CommandLine read_command_line(int argc, char** argv) {
    CommandLine line;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && (word == "--help" || word == "--version")) {
            if (line.option == nullptr) line.option = argv[i];
        } else {
            line.names.push_back(argv[i]);
        }
    }
    return line;
}

// Standard output did not take what was written to it: a full disk or a
// closed pipe is an error, never a success.
[[noreturn]] void output_failed() {
    static constexpr char FAILED[] = "Error: Cannot write to standard output\n";
    (void)!write(STDERR_FILENO, FAILED, sizeof FAILED - 1);
    std::_Exit(EXIT_FATAL);
}

// --help and --version answer on standard output, so that a pipe or a file
// can take them, before anything of the console is set up; an answer that
// cannot be written is an error, never a success.
[[noreturn]] void answer_option(std::string_view option) {
    std::string text;
    if (option == "--version") {
        text = std::string(SIGN_OFF_TITLE) + "\n";
    } else {
        for (const char* line : USAGE_LINES)
            text += std::string(line) + "\n";
        text +=
            "\n"
            "  --help     show this text and end\n"
            "  --version  show the version and end\n"
            "  --         end of the options: the words after it are file names\n"
            "\n"
            "Esc saves both files and ends; Ctrl-\\ ends without saving. See kelmor(1).\n";
    }
    // A pipe nobody reads is an error to report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    if (!write_all(STDOUT_FILENO, text)) output_failed();
    std::_Exit(EXIT_OK);
}

void write_sign_off() {
    write_line("");
    write_line(SIGN_OFF_TITLE);
    write_line("A prompt file editor for PCBoard 14.x-15.x, made for Unix terminals.");
}

// Which letters a field takes, from the environment; a value that means
// neither ends the run at once, before any file is looked at, with the
// values that would do.
void init_typing() {
    const char* value = std::getenv(TYPING_VARIABLE);
    if (typing_mode_from(value, typing_mode)) return;
    std::string shown = locale_text_to_cp437(std::string_view(value).substr(0, SHOWN_VALUE_CHARS));
    fatal_error(CountedString<255>(std::string(TYPING_VARIABLE) + "=" + shown +
                                   " is not known: use " + TYPING_VARIABLE +
                                   "=ascii (the default) or " + TYPING_VARIABLE + "=cp437"));
}

}  // namespace

void kelmor_main(int argc, char** argv) {
    if (!fatal_error_reserve_memory()) {
        // No console yet: the terminal is as it was found.
        static constexpr char NO_ROOM[] = "Error: Not enough memory to start\n";
        (void)!write(STDERR_FILENO, NO_ROOM, sizeof NO_ROOM - 1);
        std::_Exit(EXIT_FATAL);
    }
    CommandLine command_line = read_command_line(argc, argv);
    if (command_line.option != nullptr) answer_option(command_line.option);
    fatal_error_watch_memory();
    console_init();
    init_dos_layer();
    init_screen();
    init_typing();

    // The shell has already split the command tail into words.
    const std::vector<const char*>& names = command_line.names;
    if (names.empty() || names.size() > 2) {
        write_usage();
    } else {
        edit_prompt_files(names[0], names.size() == 2 ? names[1] : "");
    }
    write_sign_off();
    // Without a terminal the usage text goes to standard output.
    if (terminal_output_failed()) output_failed();
    process_exit(EXIT_OK);
}
