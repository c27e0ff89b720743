// kelmor-text: prompt files as text for version control and back, one record
// changed from the command line, and two files compared record by record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/write_all.h"
#include "platform/text/utf8.h"
#include "tools/prompt_text.h"
#include "version.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_DIFFERENT = 1;
constexpr int EXIT_TROUBLE = 2;

constexpr std::string_view STANDARD_STREAM = "-";
constexpr std::string_view STANDARD_INPUT_NAME = "(standard input)";
constexpr std::size_t READ_CHUNK = 65536;
constexpr std::size_t MAX_RECORD_NUMBER_DIGITS = 15;  // as many as a text may give
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr char32_t FIRST_C1_CONTROL = 0x80;
constexpr char32_t LAST_C1_CONTROL = 0x9F;

constexpr std::string_view USAGE =
    "usage: kelmor-text dump FILE\n"
    "       kelmor-text build TEXT FILE\n"
    "       kelmor-text set FILE NUMBER [--code C] [--grow] TEXT\n"
    "       kelmor-text diff [--same] FILE1 FILE2\n"
    "       kelmor-text --help | --version\n";

constexpr std::string_view HELP =
    "kelmor-text: PCBoard prompt files (PCBTEXT) as text, and back.\n"
    "\n"
    "Commands:\n"
    "  dump FILE            write the prompt file as text on standard output\n"
    "  build TEXT FILE      write the prompt file FILE from such a text; FILE is\n"
    "                       replaced only once it has been written whole\n"
    "  set FILE NUMBER [--code C] [--grow] TEXT\n"
    "                       give record NUMBER the text TEXT (and the code C), in\n"
    "                       place; bytes 76-79 and the rest of the file stay as they\n"
    "                       are. --grow lets the file grow by blank records up to\n"
    "                       NUMBER. Put -- before a TEXT that starts with -\n"
    "  diff [--same] FILE1 FILE2\n"
    "                       list the records that differ: - and the line of FILE1,\n"
    "                       + and the line of FILE2. --same lists the records whose\n"
    "                       texts are identical instead (prompts not yet translated)\n"
    "\n"
    "A FILE or TEXT that is - means standard input (for build's FILE, standard\n"
    "output).\n"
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
    "Exit status: 0 done (diff: no record differs), 1 some records differ (diff),\n"
    "2 trouble: bad arguments, a malformed text, a file that cannot be read or\n"
    "written.\n";

// A name from the command line as it may appear in a message: control
// characters and bytes that are not text never reach the terminal raw.
std::string shown_name(std::string_view name) {
    if (name == STANDARD_STREAM) return std::string(STANDARD_INPUT_NAME);
    std::string out;
    while (!name.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(name, code_point);
        bool control = length == 1 && (code_point < CHAR_FIRST_PRINTABLE || code_point == CHAR_DEL);
        bool c1_control =
            length > 1 && code_point >= FIRST_C1_CONTROL && code_point <= LAST_C1_CONTROL;
        if (length <= 0 || control || c1_control) {
            std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 1;
            for (std::size_t i = 0; i < bytes; ++i) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x",
                              static_cast<unsigned>(static_cast<std::uint8_t>(name[i])));
                out += escape;
            }
            name.remove_prefix(bytes);
            continue;
        }
        out += name.substr(0, static_cast<std::size_t>(length));
        name.remove_prefix(static_cast<std::size_t>(length));
    }
    return out;
}

void complain(std::string_view message) {
    std::string line = "kelmor-text: ";
    line += message;
    line += '\n';
    write_all(STDERR_FILENO, line);
}

void complain_about(std::string_view name, std::string_view message) {
    complain(shown_name(name) + ": " + std::string(message));
}

int usage_error(std::string_view message) {
    if (!message.empty()) complain(message);
    write_all(STDERR_FILENO, USAGE);
    return EXIT_TROUBLE;
}

bool read_whole(std::string_view name, std::string& bytes) {
    bytes.clear();
    int fd = STDIN_FILENO;
    if (name != STANDARD_STREAM) {
        fd = open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            complain_about(name, std::strerror(errno));
            return false;
        }
    }
    std::vector<char> chunk(READ_CHUNK);
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            complain_about(name, std::strerror(errno));
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) close(fd);
    return ok;
}

// Holds back the signals that end a process while a file changes, so that
// it is left either as it was or as it is meant to be, never half-written.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct HeldSignals {
    sigset_t previous;
};

HeldSignals hold_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : ENDING_SIGNALS)
        sigaddset(&ending, signal_number);
    HeldSignals held{};
    sigprocmask(SIG_BLOCK, &ending, &held.previous);
    return held;
}

void release_signals(const HeldSignals& held) {
    sigprocmask(SIG_SETMASK, &held.previous, nullptr);
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a name stands for: a symbolic link is followed, so that it keeps
// pointing at the file it shares.
bool resolve_target(const std::string& name, std::string& target, struct stat& info, bool& exists) {
    target = name;
    struct stat link_info {};
    if (lstat(name.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char* resolved = realpath(name.c_str(), nullptr);
        if (resolved == nullptr) {
            complain_about(name,
                           std::string("a symbolic link to nothing: ") + std::strerror(errno));
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        complain_about(name, std::strerror(errno));
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        complain_about(name, "not a regular file");
        return false;
    }
    return true;
}

// Every program that writes a prompt file (kelmor's save, set and build)
// holds a POSIX record lock on it while it writes. Another writer holds its
// lock for a moment only, so the wait is short; a lock held longer than
// this is reported.
constexpr int LOCK_WAIT_MS = 10000;
constexpr int LOCK_POLL_MS = 10;
// The longest name a directory entry may have, and what the temporary name
// of build adds to the file's own.
constexpr std::size_t NAME_BYTES_MAX = 255;
constexpr std::string_view TEMPORARY_SUFFIX = ".kelmor-text-XXXXXX";

enum class Locked { yes, busy, failed };

Locked lock_whole_file(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    for (int waited = 0;; waited += LOCK_POLL_MS) {
        if (fcntl(fd, F_SETLK, &whole) == 0) return Locked::yes;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return Locked::failed;
        if (waited >= LOCK_WAIT_MS) return Locked::busy;
        usleep(LOCK_POLL_MS * 1000);
    }
}

// The name still leads to the file behind fd: a writer that replaced it
// (build renames a new file into place) may have had the lock first.
bool still_named(const std::string& name, int fd) {
    struct stat by_name {};
    struct stat by_handle {};
    return stat(name.c_str(), &by_name) == 0 && fstat(fd, &by_handle) == 0 &&
           by_name.st_dev == by_handle.st_dev && by_name.st_ino == by_handle.st_ino;
}

// How a file is locked: set writes into it; build replaces it and needs no
// more than to keep other writers out, which a read lock does (and a file
// build may replace need not be writable).
enum class LockFor { writing_in_place, replacing };

// Opens a prompt file and locks it whole, once the name leads to the file
// that was locked; -1 after a complaint. O_NONBLOCK keeps a FIFO from
// hanging the open; a regular file ignores it.
int open_locked(const std::string& name, LockFor use) {
    bool in_place = use == LockFor::writing_in_place;
    for (;;) {
        int fd =
            open(name.c_str(), (in_place ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            complain_about(name, std::strerror(errno));
            return -1;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            complain_about(name, "not a regular file");
            close(fd);
            return -1;
        }
        Locked locked = lock_whole_file(fd, in_place ? F_WRLCK : F_RDLCK);
        if (locked == Locked::yes && still_named(name, fd)) return fd;
        int error = errno;
        close(fd);
        if (locked == Locked::busy) {
            complain_about(name, "locked by another program; try again later");
            return -1;
        }
        if (locked == Locked::failed) {
            complain_about(name, std::string("cannot lock it: ") + std::strerror(error));
            return -1;
        }
    }
}

// Writes a whole new file beside the old one and renames it into place: the
// name holds either the old file or the complete new one at every moment.
bool replace_file(const std::string& name, std::string_view bytes) {
    std::string target;
    struct stat info {};
    bool exists = false;
    if (!resolve_target(name, target, info, exists)) return false;

    std::string directory = directory_of(target);
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // The temporary name is the file's own with a dot before and a suffix
    // after, the file's part cut so that the whole stays a name the
    // directory can hold.
    std::size_t kept = NAME_BYTES_MAX - 1 - TEMPORARY_SUFFIX.size();
    std::string temporary = directory + "/." + base.substr(0, kept) + std::string(TEMPORARY_SUFFIX);
    // The file that is replaced stays locked until the new one is in its
    // place: no other writer's change goes into the old one unseen.
    int lock_fd = exists ? open_locked(target, LockFor::replacing) : -1;
    if (exists && lock_fd < 0) return false;
    HeldSignals held = hold_signals();
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        release_signals(held);
        if (lock_fd >= 0) close(lock_fd);
        complain_about(name,
                       std::string("cannot write a new file beside it: ") + std::strerror(error));
        return false;
    }
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & PERMISSION_BITS;
        // Only a privileged user can give the file back its owner; anyone
        // else makes the new file their own, as any editor that saves does.
        if (info.st_uid != geteuid() || info.st_gid != getegid())
            (void)!fchown(fd, info.st_uid, info.st_gid);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = NEW_FILE_MODE & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        release_signals(held);
        if (lock_fd >= 0) close(lock_fd);
        complain_about(name, std::strerror(error));
        return false;
    }
    // The rename itself lasts only once the directory is on disk too.
    int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        fsync(directory_fd);
        close(directory_fd);
    }
    if (lock_fd >= 0) close(lock_fd);
    release_signals(held);
    return true;
}

// The arguments of a command: its options, wherever they stand before a
// "--", and the rest in order.
struct Arguments {
    std::vector<std::string> positional;
    bool grow = false;
    bool same = false;
    bool code_given = false;
    std::string code;
};

bool option_allowed(std::string_view allowed, std::string_view name) {
    while (!allowed.empty()) {
        std::size_t end = allowed.find(' ');
        if (allowed.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        allowed.remove_prefix(end + 1);
    }
    return false;
}

bool split_arguments(const std::vector<std::string>& args, std::string_view allowed, Arguments& out,
                     std::string& error) {
    constexpr std::string_view CODE_EQUALS = "--code=";
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool option = !options_done && arg.size() > 1 && arg[0] == '-';
        std::string_view name = std::string_view(arg).substr(0, arg.find('='));
        if (!option) {
            out.positional.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (!option_allowed(allowed, name)) {
            error = "unknown option " + shown_name(arg);
            return false;
        } else if (arg == "--grow") {
            out.grow = true;
        } else if (arg == "--same") {
            out.same = true;
        } else if (arg == "--code" && i + 1 < args.size()) {
            out.code_given = true;
            out.code = args[++i];
        } else if (arg.rfind(CODE_EQUALS, 0) == 0) {
            out.code_given = true;
            out.code = arg.substr(CODE_EQUALS.size());
        } else {
            error = "option " + shown_name(arg) +
                    (arg == "--code" ? " needs a code" : " takes no value");
            return false;
        }
    }
    return true;
}

int command_dump(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!split_arguments(args, "", a, error)) return usage_error(error);
    if (a.positional.size() != 1) return usage_error("dump takes one prompt file");
    std::string file;
    if (!read_whole(a.positional[0], file)) return EXIT_TROUBLE;
    if (!write_all(STDOUT_FILENO, prompt_text_dump(file))) {
        complain(std::string("standard output: ") + std::strerror(errno));
        return EXIT_TROUBLE;
    }
    return EXIT_DONE;
}

int command_build(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!split_arguments(args, "", a, error)) return usage_error(error);
    if (a.positional.size() != 2) return usage_error("build takes a text and a prompt file");
    const std::string& text_name = a.positional[0];
    const std::string& file_name = a.positional[1];
    if (file_name == STANDARD_STREAM && isatty(STDOUT_FILENO)) {
        complain("standard output is a terminal; a prompt file is not written there");
        return EXIT_TROUBLE;
    }
    std::string text;
    if (!read_whole(text_name, text)) return EXIT_TROUBLE;
    PromptTextParse parsed = prompt_text_parse(text);
    if (!parsed.errors.empty()) {
        for (const PromptTextError& e : parsed.errors)
            complain(shown_name(text_name) + ":" + std::to_string(e.line) + ": " + e.message);
        return EXIT_TROUBLE;
    }
    if (file_name == STANDARD_STREAM) {
        if (!write_all(STDOUT_FILENO, parsed.file)) {
            complain(std::string("standard output: ") + std::strerror(errno));
            return EXIT_TROUBLE;
        }
        return EXIT_DONE;
    }
    return replace_file(file_name, parsed.file) ? EXIT_DONE : EXIT_TROUBLE;
}

bool parse_record_number(std::string_view text, std::uint64_t& number) {
    if (text.empty() || text.size() > MAX_RECORD_NUMBER_DIGITS) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number >= 1;
}

bool read_at(int fd, std::uint64_t offset, std::size_t length, std::string& bytes) {
    bytes.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        ssize_t got =
            pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return true;
}

bool write_at(int fd, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        offset += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A signal that was held back while a file changes: a long growth stops at
// it and puts the file back before the signal ends the program.
bool ending_signal_waits(const HeldSignals& held) {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number : ENDING_SIGNALS) {
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        // An ignored signal (nohup's hang-up) ends nothing once let through.
        if (sigismember(&pending, signal_number) == 1 &&
            sigismember(&held.previous, signal_number) != 1 && action.sa_handler != SIG_IGN)
            return true;
    }
    return false;
}

bool carry_out(int fd, const PromptTextWrite& plan, const HeldSignals& held, bool& interrupted) {
    interrupted = false;
    std::uint64_t offset = plan.offset;
    std::uint64_t fill = plan.blank_fill;
    const std::string blanks(READ_CHUNK, ' ');
    while (fill > 0) {
        if (ending_signal_waits(held)) {
            interrupted = true;
            return false;
        }
        std::size_t piece = fill < blanks.size() ? static_cast<std::size_t>(fill) : blanks.size();
        if (!write_at(fd, offset, std::string_view(blanks).substr(0, piece))) return false;
        offset += piece;
        fill -= piece;
    }
    return write_at(fd, offset, plan.bytes) && fsync(fd) == 0;
}

// After a failed write, the file as it was, as far as that can be done: the
// bytes that were there written back and the length it had.
void restore(int fd, std::uint64_t file_size, const PromptTextWrite& plan,
             std::string_view present) {
    if (plan.offset < file_size) {
        auto had = static_cast<std::size_t>(file_size - plan.offset);
        (void)write_at(fd, plan.offset, present.substr(0, had));
    }
    if (plan.offset + plan.blank_fill + plan.bytes.size() > file_size)
        (void)!ftruncate(fd, static_cast<off_t>(file_size));
    (void)fsync(fd);
}

int command_set(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!split_arguments(args, "--grow --code", a, error))
        return usage_error(error + " (a TEXT that starts with - comes after --)");
    const std::vector<std::string>& positional = a.positional;
    if (positional.size() != 3)
        return usage_error("set takes a prompt file, a record number and a text");
    PromptTextChange change;
    change.grow = a.grow;
    change.set_code = a.code_given;
    const std::string& file_name = positional[0];
    if (file_name == STANDARD_STREAM) return usage_error("set changes a file in place; - is none");
    if (!parse_record_number(positional[1], change.number))
        return usage_error("the record number is 1 or more, in decimal digits, not " +
                           shown_name(positional[1]));
    if (change.set_code && !prompt_text_decode_code(a.code, change.code, error)) {
        complain("the code: " + error);
        return EXIT_TROUBLE;
    }
    if (!prompt_text_decode(positional[2], change.text, error)) {
        complain("the text: " + error);
        return EXIT_TROUBLE;
    }
    std::size_t length = record_trim_blanks(change.text).size();
    if (length > static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES)) {
        complain("the text is " + std::to_string(length) + " bytes long; at most " +
                 std::to_string(RECORD_EDITED_TEXT_BYTES) + " fit");
        return EXIT_TROUBLE;
    }

    // Locked from the read of the record to the end of the write: another
    // set on the same file waits, and its record is not lost.
    int fd = open_locked(file_name, LockFor::writing_in_place);
    if (fd < 0) return EXIT_TROUBLE;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        complain_about(file_name, std::strerror(errno));
        close(fd);
        return EXIT_TROUBLE;
    }
    auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::string present;
    std::uint64_t offset = (change.number - 1) * static_cast<std::uint64_t>(RECORD_BYTES);
    if (offset < file_size &&
        !read_at(fd, offset, static_cast<std::size_t>(RECORD_BYTES), present)) {
        complain_about(file_name, std::strerror(errno));
        close(fd);
        return EXIT_TROUBLE;
    }
    PromptTextWrite plan;
    if (!prompt_text_plan_change(file_size, present, change, plan, error)) {
        complain_about(file_name, error);
        close(fd);
        return EXIT_TROUBLE;
    }
    HeldSignals held = hold_signals();
    bool interrupted = false;
    bool ok = carry_out(fd, plan, held, interrupted);
    int write_error = errno;
    if (!ok) restore(fd, file_size, plan, present);
    if (close(fd) != 0 && ok) {
        ok = false;
        write_error = errno;
    }
    release_signals(held);
    if (interrupted) {
        complain_about(file_name, "interrupted; the file is as it was");
        return EXIT_TROUBLE;
    }
    if (!ok) {
        complain_about(file_name, std::strerror(write_error));
        return EXIT_TROUBLE;
    }
    return EXIT_DONE;
}

int command_diff(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!split_arguments(args, "--same", a, error)) return usage_error(error);
    const std::vector<std::string>& names = a.positional;
    bool same = a.same;
    if (names.size() != 2) return usage_error("diff takes two prompt files");
    if (names[0] == STANDARD_STREAM && names[1] == STANDARD_STREAM)
        return usage_error("only one of the files can be standard input");
    std::string file1;
    std::string file2;
    if (!read_whole(names[0], file1) || !read_whole(names[1], file2)) return EXIT_TROUBLE;
    std::string out;
    bool differ = prompt_text_diff(file1, file2, same, out);
    if (!write_all(STDOUT_FILENO, out)) {
        complain(std::string("standard output: ") + std::strerror(errno));
        return EXIT_TROUBLE;
    }
    return differ ? EXIT_DIFFERENT : EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("");
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        return write_all(STDOUT_FILENO, HELP) ? EXIT_DONE : EXIT_TROUBLE;
    }
    if (command == "--version") {
        std::string line = std::string("kelmor-text ") + KELMOR_VERSION + "\n";
        return write_all(STDOUT_FILENO, line) ? EXIT_DONE : EXIT_TROUBLE;
    }
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help") return write_all(STDOUT_FILENO, HELP) ? EXIT_DONE : EXIT_TROUBLE;
    }
    if (command == "dump") return command_dump(args);
    if (command == "build") return command_build(args);
    if (command == "set") return command_set(args);
    if (command == "diff") return command_diff(args);
    return usage_error("unknown command " + shown_name(command));
}
