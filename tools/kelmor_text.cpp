// kelmor-text: prompt files as text for version control and back, one record
// changed from the command line, two files compared record by record, and
// translations as gettext PO files and back. A subcommand is one row of
// COMMANDS and one function.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/write_all.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "tools/file_descriptor.h"
#include "tools/file_safety.h"
#include "tools/po_file.h"
#include "tools/prompt_text.h"
#include "tools/translation.h"
#include "version.h"

namespace {

// Status 1 is a result, not a failure. diff and check return it only after their list has been
// written out, so a failed write gives 2 even when there was something to list.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_DIFFERENT = 1;
constexpr int EXIT_TROUBLE = 2;

constexpr std::string_view STANDARD_STREAM = "-";
constexpr std::string_view STANDARD_INPUT_NAME = "(standard input)";
constexpr std::size_t MAX_RECORD_NUMBER_DIGITS = 15;  // as many as a text may give

// The help beneath the list of commands.
constexpr std::string_view HELP_FORMAT =
    "A FILE or TEXT that is - means standard input (for the file that build or\n"
    "import-po writes, standard output). Only regular files and standard input\n"
    "are read; a prompt file holds less than 2 GiB.\n"
    "\n"
    "The text, one line a record:\n"
    "  kelmor-text 1            first line: the format and its version\n"
    "  0001 A Welcome aboard!   record number, code, text (bytes 1-75 without\n"
    "                           their trailing blanks)\n"
    "  0002 \\x20                a blank code, an empty text\n"
    "  0002 bytes 76-79: 12     bytes 76-79 of the record above, when not blank\n"
    "  0003 partial: ab\\x20     the piece of fewer than 80 bytes that ends a file\n"
    "  # a note                 comments and empty lines are skipped\n"
    "Printable ASCII stands for itself, \\\\ is a backslash and \\xHH any byte (in\n"
    "hexadecimal). Code page 437 characters are written in UTF-8 (\xC3\xA9, \xE2\x95\x90, "
    "\xE2\x96\x91); control\n"
    "bytes, 127 and 255 as \\xHH, and so is a blank where it could not be seen: as\n"
    "the code, or at either end of bytes 76-79 or of a partial record. Trailing\n"
    "blanks of a text do not count; a text holds at most 75 bytes.\n"
    "\n"
    "Exit status: 0 done (diff, check: nothing listed), 1 something listed (diff,\n"
    "check), 2 trouble: bad arguments, a malformed text or PO file, a file that\n"
    "cannot be read or written.\n";

// A name from the command line as it may appear in a message: control
// characters and bytes that are not text never reach the terminal raw.
std::string shown_name(std::string_view name) {
    if (name == STANDARD_STREAM) return std::string(STANDARD_INPUT_NAME);
    return prompt_text_shown(name);
}

// The message goes out as it is given, so a name from the command line has to pass through
// shown_name before it gets here. The result of the write is dropped, since there is nowhere left
// to report that standard error failed.
void complain(std::string_view message) {
    std::string line = "kelmor-text: ";
    line += message;
    line += '\n';
    write_all(STDERR_FILENO, line);
}

// The name is escaped here, so callers pass it raw; escaping applies to the name alone and not to
// the message.
void complain_about(std::string_view name, std::string_view message) {
    complain(shown_name(name) + ": " + std::string(message));
}

// Declared ahead because the functions form a circle: the commands call it, it prints the usage
// lines from COMMANDS, and COMMANDS names the commands.
int usage_error(std::string_view message);

// A file that was not written: why, unless that was said already, and then
// the line that ends every refusal to write a file.
constexpr std::string_view NOT_WRITTEN = "not written";

void complain_not_written(const std::string& file_name) {
    complain(
        (file_name == STANDARD_STREAM ? std::string("standard output") : shown_name(file_name)) +
        ": " + std::string(NOT_WRITTEN));
}

int refuse_write(const std::string& name, std::string_view why) {
    if (why != NOT_WRITTEN) complain_about(name, why);
    complain_not_written(name);
    return EXIT_TROUBLE;
}

// A file a command reads, by what the command calls it; none for null.
struct InputFile {
    std::string_view role;
    const std::string* name;
};

// An output that is one of its command's inputs is refused before a byte
// is read, judged by the file itself (its device and inode), so that
// another name, a hard link or a symbolic link are the file they lead to.
// An output that is no regular file yet is none of them.
bool refuse_output_among_inputs(const std::string& output,
                                std::initializer_list<InputFile> inputs) {
    struct stat written {};
    if (output == STANDARD_STREAM || stat(output.c_str(), &written) != 0 ||
        !S_ISREG(written.st_mode))
        return false;
    for (const InputFile& input : inputs) {
        if (input.name == nullptr) continue;
        struct stat read {};
        bool found = *input.name == STANDARD_STREAM ? fstat(STDIN_FILENO, &read) == 0
                                                    : stat(input.name->c_str(), &read) == 0;
        if (!found || read.st_dev != written.st_dev || read.st_ino != written.st_ino) continue;
        refuse_write(output, "is the same file as " + std::string(input.role) + " " +
                                 shown_name(*input.name));
        return true;
    }
    return false;
}

// Reads a prompt file, or a text or PO file, whole: a regular file or
// standard input, never a device or a FIFO; a prompt file no larger than
// one can be. With source, a regular file stays open there.
bool read_input(const std::string& name, std::uint64_t limit, std::string& bytes,
                FileDescriptor* source = nullptr) {
    std::string error;
    if (file_safety_read_input(name, limit, bytes, error, source)) return true;
    complain_about(name, error);
    return false;
}

// The limit holds for standard input too, where no size is known beforehand: reading stops once
// the bytes would pass it.
bool read_prompt_file(const std::string& name, std::string& bytes) {
    return read_input(name, PROMPT_FILE_MAX_BYTES, bytes);
}

// The highest limit there is amounts to none. A text may well be larger than the prompt file it
// makes, so command_build checks the size of the result instead; an input too large for memory
// ends in main's handlers.
bool read_whole(const std::string& name, std::string& bytes) {
    return read_input(name, std::numeric_limits<std::uint64_t>::max(), bytes);
}

// The arguments of a command: its options, wherever they stand before a
// "--", and the rest in order.
struct Arguments {
    std::vector<std::string> positional;
    // Tells a - that means standard input from one that is meant literally. "set F 3 -" gives 3
    // here, while "set F 3 -- -" also has three positional arguments but gives 2.
    std::size_t before_double_dash = 0;  // how many positional stand before a "--"
    // Kept in the order given, repeats included. value_of searches from the front, so with "--code
    // A --code B" the A counts.
    std::vector<std::pair<std::string, std::string>> options;  // name, value

    bool has(std::string_view name) const { return value_of(name) != nullptr; }
    // A null pointer means the option was not given, which differs from an empty value: "--code="
    // yields a pointer to an empty string. The pointer leads into options and holds only while
    // that vector is left unchanged.
    const std::string* value_of(std::string_view name) const {
        for (const auto& option : options)
            if (option.first == name) return &option.second;
        return nullptr;
    }
};

// A command's options, as "--grow --code=code": a name followed by = takes
// a value (given as --code C or --code=C), which the word after it names.
bool option_known(std::string_view known, std::string_view name, std::string_view& value_name) {
    // The list is taken apart at single blanks. A command without options has an empty list, so
    // the loop does not run and every option is unknown.
    while (!known.empty()) {
        std::size_t end = known.find(' ');
        std::string_view option = known.substr(0, end);
        std::size_t equals = option.find('=');
        // Set for each entry before the names are compared, so it means something only when true
        // is returned. For "--grow --code=code" and the name --code, the first pass sets it to
        // nothing and the second to "code". It points into the list it was cut from, which must
        // outlive it.
        value_name = equals == std::string_view::npos ? "" : option.substr(equals + 1);
        // The whole name has to match: there are no abbreviations, and -oFILE is not taken as -o
        // with a value.
        if (option.substr(0, equals) == name) return true;
        if (end == std::string_view::npos) break;
        known.remove_prefix(end + 1);
    }
    return false;
}

bool split_arguments(const std::vector<std::string>& args, std::string_view known, Arguments& out,
                     std::string& error) {
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone - is one byte long and so counts as positional, which lets it stand for a
        // standard stream. After a "--" everything is positional, a second "--" included.
        bool option = !options_done && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            out.positional.push_back(arg);
            // Follows the count up to the "--" and then stays put while positional goes on
            // growing.
            if (!options_done) out.before_double_dash = out.positional.size();
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Only the first = divides name from value, so "--code=a=b" gives the value "a=b". Without
        // an =, the name is the whole argument.
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        std::string_view value_name;
        if (!option_known(known, name, value_name)) {
            error = "unknown option " + shown_name(arg);
            return false;
        }
        bool takes_value = !value_name.empty();
        // A flag with a value, such as --grow=1, is refused rather than taken as a plain --grow,
        // because the value would be lost without a word.
        if (!takes_value && equals != std::string::npos) {
            error = "option " + shown_name(arg) + " takes no value";
            return false;
        }
        // Checked before args[++i] below, which would otherwise read past the end when such an
        // option is the last argument.
        if (takes_value && equals == std::string::npos && i + 1 >= args.size()) {
            error = "option " + shown_name(arg) + " needs a " + std::string(value_name);
            return false;
        }
        std::string value;
        // The next argument is taken as the value whatever it looks like, even one that starts
        // with a dash or is "--", and the step of i keeps it from being read again as an argument
        // of its own.
        if (takes_value) value = equals != std::string::npos ? arg.substr(equals + 1) : args[++i];
        out.options.emplace_back(name, value);
    }
    return true;
}

bool write_standard_output(std::string_view bytes) {
    if (write_all(STDOUT_FILENO, bytes)) return true;
    complain(std::string("standard output: ") + std::strerror(errno));
    return false;
}

// Unlike build, dump may write to a terminal: its output is text, with control bytes written as
// escapes.
int command_dump(const Arguments& a) {
    if (a.positional.size() != 1) return usage_error("dump takes one prompt file");
    std::string file;
    if (!read_prompt_file(a.positional[0], file)) return EXIT_TROUBLE;
    return write_standard_output(prompt_text_dump(file)) ? EXIT_DONE : EXIT_TROUBLE;
}

// Writes a prompt file whole: to standard output for -, else in place of
// the file by name.
int write_prompt_file(const std::string& file_name, std::string_view bytes) {
    if (file_name == STANDARD_STREAM)
        return write_standard_output(bytes) ? EXIT_DONE : EXIT_TROUBLE;
    std::string error;
    if (file_safety_replace(file_name, bytes, error)) return EXIT_DONE;
    return refuse_write(file_name, error);
}

// A prompt file's bytes would garble a terminal: none is sent to one.
bool refuse_terminal_output(const std::string& file_name) {
    // True means refused, with the message already given. The commands ask before they read their
    // input, so that nobody waits through a long read or types a text for nothing.
    if (file_name != STANDARD_STREAM || !isatty(STDOUT_FILENO)) return false;
    complain("standard output is a terminal; a prompt file is not written there");
    return true;
}

int command_build(const Arguments& a) {
    if (a.positional.size() != 2) return usage_error("build takes a text and a prompt file");
    const std::string& text_name = a.positional[0];
    const std::string& file_name = a.positional[1];
    if (refuse_terminal_output(file_name) ||
        refuse_output_among_inputs(file_name, {{"the text", &text_name}}))
        return EXIT_TROUBLE;
    std::string text;
    if (!read_whole(text_name, text)) return EXIT_TROUBLE;
    PromptTextParse parsed = prompt_text_parse(text);
    if (!parsed.errors.empty()) {
        for (const PromptTextError& e : parsed.errors)
            complain(shown_name(text_name) + ":" + std::to_string(e.line) + ": " + e.message);
        return EXIT_TROUBLE;
    }
    if (parsed.file.size() > PROMPT_FILE_MAX_BYTES) {
        complain(shown_name(text_name) + ": the text makes " + std::to_string(parsed.file.size()) +
                 " bytes; a prompt file holds at most " + std::to_string(PROMPT_FILE_MAX_BYTES));
        return EXIT_TROUBLE;
    }
    return write_prompt_file(file_name, parsed.file);
}

// Leading zeros are allowed, so a number can be copied from a dump: "0012" goes 0, 0, 1, 12. On
// false, number may hold a part of the digits and must not be used.
bool parse_record_number(std::string_view text, std::uint64_t& number) {
    if (text.empty() || text.size() > MAX_RECORD_NUMBER_DIGITS) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Records count from 1. A 0 would make command_set's number - 1 wrap around to a huge offset.
    return number >= 1;
}

// The text of set from standard input: one line, its line end dropped.
bool read_text_line(std::string& line) {
    if (!read_whole(std::string(STANDARD_STREAM), line)) return false;
    // The line feed has to go first, for only then is the carriage return of a CR LF end the last
    // byte. Just one line end is dropped: "abc\r\n" gives "abc", but "abc\n\n" keeps a line feed
    // and is refused below as more than one line.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\n') != std::string::npos) {
        complain("the text: standard input holds more than one line; set takes one");
        return false;
    }
    return true;
}

int command_set(const Arguments& a) {
    const std::vector<std::string>& positional = a.positional;
    if (positional.size() != 3)
        return usage_error("set takes a prompt file, a record number and a text");
    PromptTextChange change;
    change.grow = a.has("--grow");
    const std::string* code = a.value_of("--code");
    change.set_code = code != nullptr;
    const std::string& file_name = positional[0];
    if (file_name == STANDARD_STREAM) return usage_error("set changes a file in place; - is none");
    if (!parse_record_number(positional[1], change.number))
        return usage_error("the record number is 1 or more, in decimal digits, not " +
                           shown_name(positional[1]));
    std::string error;
    if (code != nullptr && !prompt_text_decode_code(*code, change.code, error)) {
        complain("the code: " + error);
        return EXIT_TROUBLE;
    }
    std::string text = positional[2];
    bool from_input = text == STANDARD_STREAM && a.before_double_dash == positional.size();
    if (from_input && refuse_output_among_inputs(file_name, {{"the text", &positional[2]}}))
        return EXIT_TROUBLE;
    if (from_input && !read_text_line(text)) return EXIT_TROUBLE;
    if (!prompt_text_decode(text, change.text, error)) {
        complain("the text: " + error);
        return EXIT_TROUBLE;
    }
    std::size_t length = record_trim_blanks(change.text).size();
    if (length > static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES)) {
        complain("the text is " + std::to_string(length) + " bytes long; at most " +
                 std::to_string(RECORD_EDITED_TEXT_BYTES) + " fit");
        return EXIT_TROUBLE;
    }
    std::uint64_t offset = (change.number - 1) * static_cast<std::uint64_t>(RECORD_BYTES);
    auto plan = [&change](std::uint64_t file_size, std::string_view present, FileSafetyWrite& write,
                          std::string& plan_error) {
        return prompt_text_plan_change(file_size, present, change, write, plan_error);
    };
    if (file_safety_change_in_place(file_name, offset, static_cast<std::size_t>(RECORD_BYTES), plan,
                                    error))
        return EXIT_DONE;
    complain_about(file_name, error);
    return EXIT_TROUBLE;
}

int command_diff(const Arguments& a) {
    const std::vector<std::string>& names = a.positional;
    if (names.size() != 2) return usage_error("diff takes two prompt files");
    // Standard input can be read only once; the second read would find it at its end and compare
    // against an empty file.
    if (names[0] == STANDARD_STREAM && names[1] == STANDARD_STREAM)
        return usage_error("only one of the files can be standard input");
    std::string file1;
    std::string file2;
    if (!read_prompt_file(names[0], file1) || !read_prompt_file(names[1], file2))
        return EXIT_TROUBLE;
    std::string out;
    // The whole list is made before any of it is written, and both files have been read by then,
    // so a file that cannot be read leaves no partial list on standard output.
    prompt_text_diff(file1, file2, a.has("--same"), out);
    if (!write_standard_output(out)) return EXIT_TROUBLE;
    // 1 exactly when a record is listed: with --same, when a text is left
    // as it was, whatever else differs.
    return out.empty() ? EXIT_DONE : EXIT_DIFFERENT;
}

// A file's time of change as a PO header writes it, in UTC; now for
// standard input.
std::string po_date_of(const std::string& name) {
    struct stat info {};
    // The present time is the fallback in two cases: for standard input, and for a file whose stat
    // fails.
    time_t when = time(nullptr);
    if (name != STANDARD_STREAM && stat(name.c_str(), &info) == 0) when = info.st_mtime;
    struct tm parts {};
    gmtime_r(&when, &parts);
    char buffer[32];
    // The +0000 is fixed text and is true only because gmtime_r gives UTC; with local time it
    // would be wrong. Time 0 comes out as "1970-01-01 00:00+0000", 21 characters.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M+0000", &parts);
    return buffer;
}

// The name a PO header gives the project: the original's last component,
// in printable ASCII.
std::string project_of(const std::string& name) {
    if (name == STANDARD_STREAM) return "PCBTEXT";
    // "menus/PCBTEXT" gives "PCBTEXT"; a name without a slash is used whole.
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    // Works on bytes, not characters, so a letter of two bytes in UTF-8 becomes two question
    // marks.
    for (char& c : base)
        if (static_cast<std::uint8_t>(c) < CHAR_FIRST_PRINTABLE ||
            static_cast<std::uint8_t>(c) > CHAR_LAST_PRINTABLE)
            c = '?';
    // A name that ends in a slash has nothing after it and gets the same fallback as standard
    // input.
    return base.empty() ? "PCBTEXT" : base;
}

// A line of 0 means that the problem belongs to no line: the message then starts "name: " instead
// of "name:12: ".
void complain_at(const std::string& name, std::size_t line, std::string_view message) {
    std::string where = shown_name(name);
    if (line > 0) where.append(":").append(std::to_string(line));
    complain(where + ": " + std::string(message));
}

// A language code as a PO header's Language field takes it (de, pt_BR,
// sr@latin): nothing that could end the field or start another.
bool is_language_code(std::string_view code) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '@' || c == '-';
    };
    return !code.empty() && std::all_of(code.begin(), code.end(), allowed);
}

// The line that ends every refusal to write a file, after the file it names.

int command_export_po(const Arguments& a) {
    if (a.positional.empty() || a.positional.size() > 2)
        return usage_error("export-po takes a prompt file and perhaps its translation");
    const std::string& original_name = a.positional[0];
    if (a.positional.size() == 2 && original_name == STANDARD_STREAM &&
        a.positional[1] == STANDARD_STREAM)
        return usage_error("only one of the files can be standard input");
    const std::string* language = a.value_of("--language");
    if (language != nullptr && !is_language_code(*language))
        return usage_error(
            "--language takes a language code (letters, digits, _, @ and -, as in "
            "de or pt_BR), not " +
            shown_name(*language));
    const std::string* output = a.value_of("-o");
    const std::string& output_name = output != nullptr ? *output : std::string(STANDARD_STREAM);
    const std::string* translation_name = a.positional.size() == 2 ? &a.positional[1] : nullptr;
    if (output != nullptr &&
        refuse_output_among_inputs(
            *output, {{"the original", &original_name}, {"the translation", translation_name}}))
        return EXIT_TROUBLE;
    std::string original;
    std::string translation;
    bool with_translation = a.positional.size() == 2;
    if (!read_prompt_file(original_name, original) ||
        (with_translation && !read_prompt_file(a.positional[1], translation))) {
        complain_not_written(output_name);
        return EXIT_TROUBLE;
    }

    TranslationHeader header;
    header.project = project_of(original_name);
    if (language != nullptr) header.language = *language;
    header.created = po_date_of(original_name);
    if (with_translation) header.revised = po_date_of(a.positional[1]);
    header.generator = std::string("kelmor-text ") + KELMOR_VERSION;
    TranslationExport exported =
        translation_export(original, with_translation ? &translation : nullptr, header);
    for (const std::string& warning : exported.original_warnings)
        complain_about(original_name, "warning: " + warning);
    for (const std::string& warning : exported.translation_warnings)
        complain_about(a.positional[1], "warning: " + warning);
    std::string bytes;
    std::string error;
    if (!po_file_render(exported.catalog, bytes, error)) {
        complain("the PO file: " + error);
        complain_not_written(output_name);
        return EXIT_TROUBLE;
    }
    if (output_name == STANDARD_STREAM)
        return write_standard_output(bytes) ? EXIT_DONE : EXIT_TROUBLE;
    if (file_safety_replace(*output, bytes, error)) return EXIT_DONE;
    return refuse_write(*output, error);
}

// A PO file read whole and parsed, by the library in place where it is a
// regular file; its problems reported with its name.
bool read_po(const std::string& name, PoCatalog& catalog) {
    std::string bytes;
    FileDescriptor source;
    if (!read_input(name, std::numeric_limits<std::uint64_t>::max(), bytes, &source)) return false;
    std::vector<PoProblem> problems;
    if (po_file_parse(bytes, catalog, problems, source.get())) return true;
    for (const PoProblem& problem : problems)
        complain_at(name, problem.line, problem.message);
    return false;
}

// The import's lines about a PO file, its refusals and its warnings
// together, in the order of the file's lines.
void complain_in_line_order(const std::string& po_name, const TranslationImport& imported) {
    std::vector<PoProblem> lines;
    for (const PoProblem& problem : imported.errors)
        lines.push_back(problem);
    for (const PoProblem& warning : imported.warnings)
        lines.push_back({warning.line, "warning: " + warning.message});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const PoProblem& x, const PoProblem& y) { return x.line < y.line; });
    for (const PoProblem& line : lines)
        complain_at(po_name, line.line, line.message);
}

// Made under the translation's lock from the translation as it is then, so
// that a change another writer made to its codes meanwhile is kept; its
// findings go to standard error.
bool import_into(const std::string& original, const PoCatalog& catalog,
                 const TranslationImportOptions& options, const std::string& po_name,
                 const std::string& file_name, std::string_view existing, std::string& bytes,
                 std::string& error) {
    TranslationImport imported = translation_import(original, catalog, existing, options);
    complain_in_line_order(po_name, imported);
    if (!imported.errors.empty()) {
        error = NOT_WRITTEN;
        return false;
    }
    for (const std::string& warning : imported.file_warnings)
        complain_about(file_name, "warning: " + warning);
    complain_about(po_name, std::to_string(imported.translated) + " translated, " +
                                std::to_string(imported.fuzzy) + " fuzzy, " +
                                std::to_string(imported.untranslated) + " untranslated");
    bytes = std::move(imported.file);
    return true;
}

TranslationImportOptions import_options_of(const Arguments& a) {
    TranslationImportOptions options;
    options.use_fuzzy = a.has("--use-fuzzy");
    options.replace_typographic = a.has("--replace-typographic");
    return options;
}

int command_import_po(const Arguments& a) {
    if (a.positional.size() != 3)
        return usage_error("import-po takes a prompt file, a PO file and the translation to write");
    const std::string& original_name = a.positional[0];
    const std::string& po_name = a.positional[1];
    const std::string& file_name = a.positional[2];
    if (original_name == STANDARD_STREAM && po_name == STANDARD_STREAM)
        return usage_error("only one of the files can be standard input");
    if (refuse_terminal_output(file_name) ||
        refuse_output_among_inputs(file_name,
                                   {{"the original", &original_name}, {"the PO file", &po_name}}))
        return EXIT_TROUBLE;
    std::string original;
    PoCatalog catalog;
    if (!read_prompt_file(original_name, original) || !read_po(po_name, catalog)) {
        complain_not_written(file_name);
        return EXIT_TROUBLE;
    }
    const TranslationImportOptions options = import_options_of(a);
    std::string bytes;
    std::string error;
    if (file_name == STANDARD_STREAM) {
        if (!import_into(original, catalog, options, po_name, file_name, {}, bytes, error)) {
            complain_not_written(file_name);
            return EXIT_TROUBLE;
        }
        return write_prompt_file(file_name, bytes);
    }
    FileSafetyMaker make = [&](std::string_view existing, std::string& made, std::string& why) {
        return import_into(original, catalog, options, po_name, file_name, existing, made, why);
    };
    if (file_safety_replace_from(file_name, PROMPT_FILE_MAX_BYTES, make, error)) return EXIT_DONE;
    return refuse_write(file_name, error);
}

int command_check(const Arguments& a) {
    const std::string* po_name = a.value_of("--po");
    std::string out;
    if (po_name != nullptr) {
        if (!a.positional.empty()) return usage_error("check --po takes the PO file alone");
        PoCatalog catalog;
        if (!read_po(*po_name, catalog)) return EXIT_TROUBLE;
        TranslationCatalogCheck check = translation_check_catalog(catalog, import_options_of(a));
        for (const PoProblem& warning : check.warnings)
            complain_at(*po_name, warning.line, "warning: " + warning.message);
        for (const PoProblem& finding : check.findings) {
            out += shown_name(*po_name);
            if (finding.line > 0) out += ":" + std::to_string(finding.line);
            out += ": " + finding.message + "\n";
        }
    } else {
        if (a.has("--use-fuzzy") || a.has("--replace-typographic"))
            return usage_error("--use-fuzzy and --replace-typographic go with check --po");
        if (a.positional.size() != 2)
            return usage_error("check takes a prompt file and its translation, or --po FILE");
        if (a.positional[0] == STANDARD_STREAM && a.positional[1] == STANDARD_STREAM)
            return usage_error("only one of the files can be standard input");
        std::string original;
        std::string translation;
        if (!read_prompt_file(a.positional[0], original) ||
            !read_prompt_file(a.positional[1], translation))
            return EXIT_TROUBLE;
        for (const std::string& finding : translation_check_files(original, translation))
            out += finding + "\n";
    }
    if (!write_standard_output(out)) return EXIT_TROUBLE;
    return out.empty() ? EXIT_DONE : EXIT_DIFFERENT;
}

// A subcommand is one row: its name, its usage line, its help (lines of
// the list in --help, aligned under the first), the options it knows, the
// function that carries it out, and what a complaint about its options
// adds.
struct Command {
    std::string_view name;
    std::string_view usage;
    std::string_view help;
    std::string_view options;
    int (*handler)(const Arguments&);
    std::string_view option_hint = {};
};

// clang-format off
constexpr Command COMMANDS[] = {
    {"dump", "dump FILE",
     "write the prompt file as text on standard output",
     "", command_dump},
    {"build", "build TEXT FILE",
     "write the prompt file FILE from such a text; FILE is\n"
     "replaced only once it has been written whole",
     "", command_build},
    {"set", "set FILE NUMBER [--code C] [--grow] TEXT",
     "give record NUMBER the text TEXT (and the code C), in\n"
     "place; bytes 76-79 and the rest of the file stay as they\n"
     "are. --grow lets the file grow by blank records up to\n"
     "NUMBER. A TEXT of - is read from standard input (one\n"
     "line); put -- before a TEXT that starts with -",
     "--grow --code=code", command_set,
     // TEXT is the argument most likely to start with a dash.
     " (a TEXT that starts with - comes after --)"},
    {"diff", "diff [--same] FILE1 FILE2",
     "list the records that differ: - and the line of FILE1,\n"
     "+ and the line of FILE2. --same lists the records whose\n"
     "texts are identical instead (prompts not yet translated)",
     "--same", command_diff},
    {"export-po", "export-po [--language LL] [-o FILE] ORIGINAL [TRANSLATION]",
     "write a gettext PO file: an entry for every record of\n"
     "ORIGINAL, its msgctxt the record number, its msgid the\n"
     "text, its msgstr TRANSLATION's (empty where that record\n"
     "is the original's, or without TRANSLATION: a template)",
     "--language=language -o=file", command_export_po},
    {"import-po", "import-po [OPTIONS] ORIGINAL FILE.po TRANSLATION",
     "write TRANSLATION from ORIGINAL and the translated\n"
     "entries of FILE.po; codes and bytes 76-79 stay\n"
     "TRANSLATION's. --use-fuzzy takes fuzzy entries too;\n"
     "--replace-typographic writes \u2019 \u201c \u201d \u2026 \u2013 and such,\n"
     "which code page 437 lacks, as ' \" ... -",
     "--use-fuzzy --replace-typographic", command_import_po},
    {"check", "check ORIGINAL TRANSLATION | check --po [OPTIONS] FILE.po",
     "list the translated records whose macros (@USER@),\n"
     "colour codes (@X0F) or code are not the original's;\n"
     "with --po, also the entries import-po would refuse,\n"
     "read with import-po's OPTIONS (fuzzy ones are looked\n"
     "at only with --use-fuzzy)",
     "--po=file --use-fuzzy --replace-typographic", command_check},
};
// clang-format on

std::string usage_text() {
    std::string text;
    for (const Command& command : COMMANDS) {
        // Both beginnings are 19 characters wide, so the usage lines stand in one column; only the
        // first finds the text still empty.
        text += text.empty() ? "usage: kelmor-text " : "       kelmor-text ";
        text += command.usage;
        text += '\n';
    }
    // These two have no row in COMMANDS because run answers them before it looks there.
    text += "       kelmor-text --help | --version\n";
    return text;
}

std::string help_text() {
    // Beside a usage the help needs at least two blanks between them. "dump FILE" takes 2 + 9
    // columns and is padded with 12 to reach 23; a usage of 19 characters still fits, and one of
    // 20 sends its help to the next line.
    constexpr std::size_t HELP_COLUMN = 23;
    std::string text =
        "kelmor-text: PCBoard prompt files (PCBTEXT) as text, and back.\n\nCommands:\n";
    for (const Command& command : COMMANDS) {
        text += "  ";
        text += command.usage;
        // The help starts beside a short usage, on the next line after a long one.
        if (2 + command.usage.size() < HELP_COLUMN - 1)
            text.append(HELP_COLUMN - 2 - command.usage.size(), ' ');
        else
            text += '\n' + std::string(HELP_COLUMN, ' ');
        std::string_view help = command.help;
        // Each line break in the help is followed by the indent, so every line starts in the help
        // column. What remains after the last break is added once the loop is done.
        for (std::size_t end = help.find('\n'); end != std::string_view::npos;
             end = help.find('\n')) {
            text += help.substr(0, end);
            text += '\n' + std::string(HELP_COLUMN, ' ');
            help.remove_prefix(end + 1);
        }
        text += help;
        text += '\n';
    }
    text += '\n';
    text += HELP_FORMAT;
    return text;
}

int usage_error(std::string_view message) {
    // An empty message is how run asks for the usage alone, when there are no arguments at all.
    if (!message.empty()) complain(message);
    write_all(STDERR_FILENO, usage_text());
    return EXIT_TROUBLE;
}

// Help that was asked for goes to standard output with status 0, so it can be piped to a pager;
// the usage after a mistake goes to standard error with status 2.
int show_help() {
    return write_all(STDOUT_FILENO, help_text()) ? EXIT_DONE : EXIT_TROUBLE;
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("");
    std::string name = args[0];
    args.erase(args.begin());
    if (name == "--help" || name == "-h") return show_help();
    if (name == "--version") {
        std::string line = std::string("kelmor-text ") + KELMOR_VERSION + "\n";
        return write_all(STDOUT_FILENO, line) ? EXIT_DONE : EXIT_TROUBLE;
    }
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help") return show_help();
    }
    for (const Command& command : COMMANDS) {
        if (command.name != name) continue;
        Arguments arguments;
        std::string error;
        if (!split_arguments(args, command.options, arguments, error))
            return usage_error(error + std::string(command.option_hint));
        return command.handler(arguments);
    }
    return usage_error("unknown command " + shown_name(name));
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any command runs, so the program's name and its failure status are set before a
    // PO file is parsed or rendered.
    po_file_init("kelmor-text", EXIT_TROUBLE);
    // Files are held whole in strings, so memory can run out deep inside any command; it arrives
    // here as an exception and still ends in the documented status 2.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // What was taken is given back on the way here; the line needs none.
        (void)write_all(STDERR_FILENO, "kelmor-text: memory exhausted\n");
        return EXIT_TROUBLE;
    } catch (const std::length_error&) {
        // A string longer than the library can hold, out of memory too.
        (void)write_all(STDERR_FILENO, "kelmor-text: memory exhausted\n");
        return EXIT_TROUBLE;
    }
}
