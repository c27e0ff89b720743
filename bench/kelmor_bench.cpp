// kelmor as a sysop on a slow link meets it: the built program in a
// pseudo-terminal at 80x25, read through libvterm. Measures the bytes each
// key puts on the wire against the least that could show its change, the CPU
// per key of a long scripted session, the start-up time, the peak memory,
// and the CPU spent waiting (for a key, and in the pause after a DOS error).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
// Instructions are counted where valgrind is there; without its header the
// requests do nothing, and the figures say they were not measured.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ios>
#include <map>
#include <ratio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/replay.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/pty_harness.h"
#include "tests/support/records.h"
#include "tests/support/terminal_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RECORDS = TEST_MAX_RECORDS;
constexpr int SCREEN_ROWS_OF_BENCH = 25;
constexpr int SCREEN_COLUMNS_OF_BENCH = 80;
constexpr int TEXT_BYTES = TEST_RECORD_BYTES - 1;  // all of a record but its code
constexpr int TEXT_WIDTH = TEST_SHOWN_TEXT_BYTES;  // the part of a record's text that is edited
constexpr int SLOTS = EDIT_SLOTS;
constexpr int INSERT_TEXT_LENGTH = 60;
constexpr int INSERT_OFFSET = 30;
// The terminal of the CPU session and of start-up; the bytes on the wire are
// measured on each of WIRE_TERMS, one with rep (repeat a character) and two
// without it.
constexpr const char* TERM_NAME = "xterm-256color";
const char* const WIRE_TERMS[] = {"xterm-256color", "tmux-256color", "linux"};
constexpr const char* FILE1 = "PCBTEXT";
constexpr const char* FILE2 = "PCBTEXT.DEU";

// A serial line or a slow telnet link: 9600 baud, 8N1, ten bits a byte.
constexpr double LINK_BYTES_PER_SECOND = 960.0;

constexpr double TYPED_BYTES_TARGET = 1.0;  // a typed character: its own byte
// Bytes against the lower bound, on a terminal with rep and on one without.
// The first picture has no such target: its text's glyphs alone are most of
// its bound, and every stream must send them.
constexpr double REDRAW_RATIO_WITH_REP = 0.8;
constexpr double REDRAW_RATIO_WITHOUT_REP = 1.2;
// A step that moves the screen by one prompt: at most this many times what
// must still be sent once the moved rows are scrolled, plus the slack for
// the scroll itself, motions and pens.
constexpr double SCROLL_RATIO = 1.3;
constexpr double SCROLL_SLACK_BYTES = 40;
// Esc, where an erase fills in the current background (bce).
constexpr double ESC_BYTES_TARGET = 200;
// CPU per key at most this many times the floor (the echoing program's).
constexpr double CPU_OVER_FLOOR_TARGET = 1.25;
constexpr double START_UP_TARGET_MS = 10.0;
constexpr double PEAK_RSS_TARGET_KIB = 4096.0;
constexpr double IDLE_CPU_TARGET_MS_PER_S = 1.0;

// How long output must stay quiet after kelmor blocks again before a
// measurement is closed: its last bytes may still be on their way through
// the pseudo-terminal.
constexpr int QUIET_MS = 3;
constexpr int STEP_TIMEOUT_MS = 10000;
// A key that wrote this much redrew the screen (a full redraw is about 1000).
constexpr double REDRAW_BYTES = 500;

struct Settings {
    std::string kelmor = KELMOR_BINARY;
    int typed = 1000;
    int insert_cycles = 25;
    int tabs = 26;
    int pages = 10;
    int session_keys = 20000;
    int session_runs = 5;
    int start_up_runs = 20;
    int idle_seconds = 5;
    bool dump = false;
    bool session_only = false;  // the CPU session alone, for quick comparisons
    bool wire_only = false;     // the bytes on the wire alone
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "kelmor_bench: %s\n", why.c_str());
    std::exit(1);
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- Prompt files --------------------------------------------------------

// A small deterministic generator, so that every run edits the same files.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }
};

const char* const ENGLISH_WORDS[] = {
    "Enter",    "your",     "name",     "password", "message", "conference", "file",
    "upload",   "download", "(Y/N)?",   "Sorry,",   "time",    "left",       "today",
    "protocol", "Press",    "to",       "continue", "the",     "board",      "new",
    "mail",     "waiting",  "Goodbye!", "@USER@",   "minutes", "number",     "subject",
    "private",  "scan",     "bulletin", "of",       "for",     "in"};
// In CP437, as a board's files have them: \201 is ü, \232 Ü, \224 ö, \204 ä, \341 ß.
const char* const GERMAN_WORDS[] = {
    "Bitte",        "Namen",     "eingeben",       "Kennwort",   "Nachricht", "Konferenz",
    "Datei",        "Hochladen", "Herunterladen",  "(J/N)?",     "Leider",    "Zeit",
    "\201brig",     "heute",     "\232bertragung", "Dr\201cken", "weiter",    "das",
    "Brett",        "neue",      "Post",           "wartet",     "Auf",       "Wiedersehen!",
    "@USER@",       "Minuten",   "Nummer",         "Betreff",    "privat",    "gr\224\341er",
    "Schl\201ssel", "M\204rz",   "f\201r",         "im"};

std::string words_text(Random& random, const char* const* words, int word_count, int length) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        if (!text.empty()) text += ' ';
        text += words[random.below(word_count)];
    }
    text.resize(static_cast<std::size_t>(length));
    // A field drops its trailing blanks; the length asked for must stay.
    if (!text.empty() && text.back() == ' ') text.back() = '.';
    return text;
}

// Texts of every length, some empty, some with CP437 umlauts or box
// characters; record 1 of the first file has the 60 characters that the
// insertion is measured in.
std::string prompt_file(std::uint64_t seed, bool german) {
    Random random{seed};
    const char* const* words = german ? GERMAN_WORDS : ENGLISH_WORDS;
    int word_count = german ? static_cast<int>(std::size(GERMAN_WORDS))
                            : static_cast<int>(std::size(ENGLISH_WORDS));
    std::string file;
    for (int record = 1; record <= RECORDS; ++record) {
        int length = 0;
        if (record == 1) {
            length = german ? 40 : INSERT_TEXT_LENGTH;
        } else {
            int kind = random.below(10);
            length = kind == 0 ? 0 : (kind < 3 ? 1 + random.below(15) : 10 + random.below(66));
        }
        std::string text = words_text(random, words, word_count, length);
        if (record % 13 == 0 && length > 4) text.replace(0, 3, "\xC4\xC4\xC4");
        text.resize(TEXT_BYTES, ' ');
        file += static_cast<char>('A' + random.below(26));
        file += text;
    }
    return file;
}

std::string make_work_directory() {
    char pattern[] = "/tmp/kelmor-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("cannot make a work directory");
    return pattern;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path);
}

void write_prompt_files(const std::string& directory) {
    write_file(directory + "/" + FILE1, prompt_file(0x6b656c6d6f72ULL, false));
    write_file(directory + "/" + FILE2, prompt_file(0x50434254455854ULL, true));
}

// --- The screen -----------------------------------------------------------

struct Picture {
    std::vector<ScreenCell> cells;
    ScreenPosition cursor;
};

Picture picture_of(const PtySession& session) {
    Picture picture;
    picture.cells.reserve(static_cast<std::size_t>(session.rows() * session.columns()));
    for (int row = 0; row < session.rows(); ++row)
        for (int column = 0; column < session.columns(); ++column)
            picture.cells.push_back(session.cell(row, column));
    picture.cursor = session.cursor();
    return picture;
}

bool blank(const ScreenCell& cell) {
    return cell.text.empty() || cell.text == " ";
}

bool same_colour(const CellColour& a, const CellColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Whether a person would see a difference: a blank shows only its
// background, so its foreground, bold and blink do not count.
bool looks_the_same(const ScreenCell& a, const ScreenCell& b) {
    if (a.reverse != b.reverse || a.underline != b.underline) return false;
    if (blank(a) && blank(b) && !a.reverse && !a.underline)
        return same_colour(a.background, b.background);
    return a.text == b.text && same_colour(a.foreground, b.foreground) &&
           same_colour(a.background, b.background) && a.bold == b.bold && a.blink == b.blink;
}

struct Change {
    int cells = 0;
    std::size_t glyph_bytes = 0;  // the least any terminal stream could carry
};

Change change_between(const Picture& before, const Picture& after) {
    Change change;
    for (std::size_t i = 0; i < after.cells.size(); ++i) {
        if (looks_the_same(before.cells[i], after.cells[i])) continue;
        ++change.cells;
        change.glyph_bytes += after.cells[i].text.empty() ? 1 : after.cells[i].text.size();
    }
    return change;
}

bool same_picture(const Picture& a, const Picture& b) {
    return a.cursor == b.cursor && change_between(a, b).cells == 0;
}

std::string escaped(const std::string& bytes) {
    std::string text;
    for (char raw : bytes) {
        auto byte = static_cast<unsigned char>(raw);
        if (byte == 0x1b) {
            text += "\\e";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            text += code;
        } else {
            text += raw;
        }
    }
    return text;
}

// --- The kelmor process ---------------------------------------------------

std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Times the process has blocked: each wait for a key adds one.
long voluntary_switches(pid_t pid) {
    std::string status = proc_file(pid, "status");
    std::size_t at = status.find("voluntary_ctxt_switches:");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + std::strlen("voluntary_ctxt_switches:"), nullptr, 10);
}

// Blocked in poll() with no time limit: waiting for a key, with no escape
// sequence half read.
bool waits_for_key(pid_t pid) {
    std::string call = proc_file(pid, "syscall");
    unsigned long long number = 0;
    unsigned long long arguments[3] = {};
    if (std::sscanf(call.c_str(), "%llu %llx %llx %llx", &number, &arguments[0], &arguments[1],
                    &arguments[2]) != 4)
        return false;
    constexpr unsigned long long POLL = 7;
    constexpr unsigned long long PPOLL = 271;
    if (number == POLL) return (arguments[2] & 0xffffffffULL) == 0xffffffffULL;
    return number == PPOLL && arguments[2] == 0;
}

// CPU time on the clock of the scheduler, in nanoseconds: user and system.
double cpu_ns(pid_t pid) {
    return std::strtod(proc_file(pid, "schedstat").c_str(), nullptr);
}

// The terminal's slave side, to see whether kelmor has taken its input.
struct Watch {
    pid_t pid = -1;
    int slave = -1;
    explicit Watch(const PtySession& session) : pid(session.pid()) {
        char path[256] = {};
        std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
        ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
        if (length > 0) slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) fail("cannot open the terminal kelmor runs in");
    }
    ~Watch() {
        if (slave >= 0) close(slave);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    int unread_input() const {
        int count = 0;
        ioctl(slave, FIONREAD, &count);
        return count;
    }
};

// Pumps until kelmor has blocked again since `switches_before`, waiting for
// the next key with all its input taken, and its output has stopped.
bool wait_idle(PtySession& session, const Watch& watch, long switches_before, int quiet_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
    for (;;) {
        session.pump(0);
        if (voluntary_switches(watch.pid) > switches_before && waits_for_key(watch.pid) &&
            watch.unread_input() == 0) {
            std::size_t seen = session.output().size();
            session.pump(quiet_ms);
            if (session.output().size() == seen) return true;
            continue;
        }
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "kelmor_bench: kelmor %d is in \"%s\", %d bytes unread\n",
                         static_cast<int>(watch.pid), proc_file(watch.pid, "syscall").c_str(),
                         watch.unread_input());
            return false;
        }
        session.pump(1);
    }
}

struct ChildUsage {
    double cpu_us = 0;
    long max_rss_kib = 0;  // ru_maxrss
    long peak_kib = 0;     // VmHWM of the kelmor image
};

// The ended child's user and system time and its peak resident set (wait4).
ChildUsage usage_of(const PtySession& session) {
    const rusage& usage = session.resource_usage();
    ChildUsage result;
    result.cpu_us = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    result.max_rss_kib = usage.ru_maxrss;
    return result;
}

// Resident memory of the process's own (anonymous) pages, in KiB: the part
// that the shared libraries' pages, counted in ru_maxrss, do not share.
long private_resident_kib(pid_t pid) {
    std::string status = proc_file(pid, "status");
    std::size_t at = status.find("RssAnon:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 8, nullptr, 10);
}

// The peak of kelmor's own resident set (VmHWM), read until its memory is
// gone at its end. ru_maxrss is no use for this: Linux counts in it the peak
// of the image that exec replaced, here a fork of this program.
long peak_resident_kib(pid_t pid) {
    std::string status = proc_file(pid, "status");
    std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

long peak_until_exit(PtySession& session) {
    long peak = -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
    while (Clock::now() < deadline) {
        long now = peak_resident_kib(session.pid());
        if (now < 0) break;
        peak = std::max(peak, now);
        session.pump(1);
    }
    return peak;
}

PtyOptions kelmor_options(const Settings& settings, const std::string& directory,
                          std::vector<std::string> arguments = {FILE1, FILE2},
                          const char* term = TERM_NAME) {
    PtyOptions options;
    options.program = settings.kelmor;
    options.arguments = std::move(arguments);
    options.directory = directory;
    options.rows = 25;
    options.columns = 80;
    options.term = term;
    options.locale = "C.UTF-8";
    return options;
}

using Keys = TerminalKeys;

Keys keys_of_terminal(const char* term) {
    Keys keys = terminal_keys(term);
    if (!keys.missing.empty()) fail("no terminfo string " + keys.missing.front());
    return keys;
}

// --- Bytes on the wire ------------------------------------------------------

bool has_rep(const char* term) {
    return !terminfo_string(term, "rep").empty();
}

bool erases_in_colour(const char* term) {
    std::string command = std::string("infocmp -1 ") + term + " 2>/dev/null | grep -q '^\\s*bce,'";
    return std::system(command.c_str()) == 0;
}

// Whether a terminal must be sent every blank of a row that a scroll brings
// in: the row comes in in the terminal's own background unless it erases in
// the current one (bce), and without ech a stretch of blanks is a byte a
// cell.
bool sends_every_blank(const char* term) {
    return !erases_in_colour(term) || terminfo_string(term, "ech").empty();
}

struct Sample {
    std::size_t bytes = 0;
    Change change;
    // The least a stream could send once the terminal has moved the rows
    // that moved (one scroll of one region): the glyphs of the cells that
    // still differ, and what the rows that came in must be sent.
    std::size_t after_scroll = 0;
};

struct Scenario {
    std::string name;
    std::vector<Sample> samples;
    std::string first_output;  // what the first sample wrote, for --dump
    int id = -1;               // its place among the scenarios of a terminal
};

// Of every region of rows and every shift of it by up to seven rows, the
// one that leaves the fewest glyph bytes to send: rows outside the region
// count as they are, rows that come in whole, as what the terminal must be
// sent for them: each glyph, and each blank too on a terminal that sends
// every blank (sends_every_blank), elsewhere a blank only where it is not
// black.
std::size_t after_one_scroll(const Picture& before, const Picture& after, int rows, int columns,
                             bool every_blank) {
    auto row_cost = [&](int row, const Picture* from, int from_row) {
        std::size_t bytes = 0;
        for (int column = 0; column < columns; ++column) {
            const ScreenCell& wanted =
                after.cells[static_cast<std::size_t>(row * columns + column)];
            std::size_t glyph = wanted.text.empty() ? 1 : wanted.text.size();
            if (from == nullptr) {
                if (every_blank || !blank(wanted) || wanted.background.index > 0) bytes += glyph;
                continue;
            }
            const ScreenCell& was =
                from->cells[static_cast<std::size_t>(from_row * columns + column)];
            if (!looks_the_same(was, wanted)) bytes += glyph;
        }
        return bytes;
    };
    std::vector<std::size_t> in_place(static_cast<std::size_t>(rows));
    std::size_t total = 0;
    for (int row = 0; row < rows; ++row) {
        in_place[static_cast<std::size_t>(row)] = row_cost(row, &before, row);
        total += in_place[static_cast<std::size_t>(row)];
    }
    constexpr int MOST_SHIFT = 7;
    std::size_t best = total;
    for (int by = -MOST_SHIFT; by <= MOST_SHIFT; ++by) {
        if (by == 0) continue;
        std::vector<std::size_t> moved(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            int from = row + by;
            moved[static_cast<std::size_t>(row)] =
                from >= 0 && from < rows ? row_cost(row, &before, from) : row_cost(row, nullptr, 0);
        }
        for (int top = 0; top < rows; ++top)
            for (int bottom = top + std::abs(by); bottom < rows; ++bottom) {
                std::size_t cost = total;
                for (int row = top; row <= bottom; ++row) {
                    bool comes_in = by > 0 ? row > bottom - by : row < top - by;
                    std::size_t now =
                        comes_in ? row_cost(row, nullptr, 0) : moved[static_cast<std::size_t>(row)];
                    cost = cost - in_place[static_cast<std::size_t>(row)] + now;
                }
                best = std::min(best, cost);
            }
    }
    return best;
}

struct Editor {
    PtySession& session;
    Watch& watch;
    std::vector<Frame>* frames = nullptr;  // every picture, for the replays
    bool every_blank = false;              // sends_every_blank of its terminal

    // Sends keys and waits until kelmor has done with them and put the
    // cursor where it must be.
    void press(const std::string& keys, ScreenPosition cursor, Scenario* scenario = nullptr) {
        Picture before = picture_of(session);
        std::size_t start = session.output().size();
        long switches = voluntary_switches(watch.pid);
        session.send(keys);
        if (!wait_idle(session, watch, switches, QUIET_MS))
            fail("kelmor did not come back from " + escaped(keys));
        if (!(session.cursor() == cursor)) {
            ScreenPosition at = session.cursor();
            fail("after " + escaped(keys) + " the cursor is at " + std::to_string(at.row) + "," +
                 std::to_string(at.column) + ", not at " + std::to_string(cursor.row) + "," +
                 std::to_string(cursor.column) + "\n" + session.screen_text());
        }
        Picture after = picture_of(session);
        if (frames != nullptr)
            frames->push_back({after.cells, after.cursor, scenario != nullptr ? scenario->id : -1});
        if (scenario == nullptr) return;
        Sample sample;
        sample.bytes = session.output().size() - start;
        sample.change = change_between(before, after);
        sample.after_scroll =
            after_one_scroll(before, after, session.rows(), session.columns(), every_blank);
        if (scenario->samples.empty()) scenario->first_output = session.output().substr(start);
        scenario->samples.push_back(sample);
    }
};

struct WireResults {
    const char* term = TERM_NAME;
    std::vector<Scenario> scenarios;
    std::vector<Frame> frames;
    Picture first_picture;
    long peak_kib = 0;
};

char overwrite_character(int pass, int offset, char shown) {
    char typed = static_cast<char>('a' + (pass + offset) % 26);
    if (typed == shown) typed = static_cast<char>('a' + (pass + offset + 1) % 26);
    return typed;
}

WireResults measure_wire(const Settings& settings, const std::string& directory, const char* term) {
    write_prompt_files(directory);
    const Keys keys = keys_of_terminal(term);
    WireResults results;
    results.term = term;
    Scenario start_up{"start-up to the first complete picture", {}, {}, 0};
    Scenario typed{"typed character, overwrite mode", {}, {}, 1};
    Scenario inserted{"typed character, insert mode, middle of 60", {}, {}, 2};
    Scenario deleted{"Del, middle of 60", {}, {}, 3};
    Scenario backspaced{"Backspace, middle of 60", {}, {}, 4};
    Scenario tab{"Tab to the next field", {}, {}, 5};
    Scenario page_down{"Page Down (full redraw)", {}, {}, 6};
    Scenario backtab{"Shift-Tab that scrolls", {}, {}, 7};
    Scenario down_scroll{"Down on the bottom row (scrolls)", {}, {}, 8};
    Scenario tab_scroll{"Tab on the last field (scrolls)", {}, {}, 9};
    Scenario up_scroll{"Up on the top row (scrolls)", {}, {}, 10};
    Scenario exit_key{"Esc: save and exit", {}, {}, 11};

    PtySession session(kelmor_options(settings, directory, {FILE1, FILE2}, term));
    if (!session.started()) fail("cannot start " + settings.kelmor);
    Watch watch(session);
    Editor editor{session, watch, &results.frames, sends_every_blank(term)};

    Picture empty = picture_of(session);
    if (!wait_idle(session, watch, -1, QUIET_MS)) fail("kelmor did not show its screen");
    results.first_picture = picture_of(session);
    if (!(results.first_picture.cursor == field_position(1)))
        fail("the first picture has the cursor elsewhere:\n" + session.screen_text());
    start_up.samples.push_back({session.output().size(),
                                change_between(empty, results.first_picture),
                                change_between(empty, results.first_picture).glyph_bytes});
    start_up.first_output = session.output();
    results.frames.push_back({results.first_picture.cells, results.first_picture.cursor, 0});

    // Tab through the fields of the first page.
    for (int slot = 1; slot <= settings.tabs && slot < SLOTS; ++slot)
        editor.press(keys.tab, field_position(slot + 1), &tab);
    editor.press(keys.page_up, field_position(1));

    // Insertion, Del and Backspace in the middle of record 1's 60 characters,
    // each undone by the next so that the text stays the same.
    std::string file1 = prompt_file(0x6b656c6d6f72ULL, false);
    std::string text = shown_text(file1, 1);
    if (static_cast<int>(text.size()) != INSERT_TEXT_LENGTH) fail("record 1 is not 60 long");
    editor.press(keys.tab, field_position(2));
    editor.press(keys.tab, field_position(3));
    editor.press(keys.end, field_position(3, INSERT_TEXT_LENGTH));
    for (int offset = INSERT_TEXT_LENGTH; offset > INSERT_OFFSET; --offset)
        editor.press(keys.left, field_position(3, offset - 1));
    editor.press(keys.ins, field_position(3, INSERT_OFFSET));
    for (int cycle = 0; cycle < settings.insert_cycles; ++cycle) {
        char under_cursor = text[INSERT_OFFSET];
        editor.press("#", field_position(3, INSERT_OFFSET + 1), &inserted);
        editor.press(keys.backspace, field_position(3, INSERT_OFFSET), &backspaced);
        editor.press(keys.del, field_position(3, INSERT_OFFSET), &deleted);
        editor.press(std::string(1, under_cursor), field_position(3, INSERT_OFFSET + 1), &inserted);
        editor.press(keys.left, field_position(3, INSERT_OFFSET));
    }

    // Overwriting record 1 of the second file, pass after pass from Home;
    // every character differs from the one it replaces.
    editor.press(keys.tab, field_position(4));
    std::string file2 = prompt_file(0x50434254455854ULL, true);
    std::string shown = shown_text(file2, 1);
    shown.resize(TEXT_WIDTH, '\0');
    for (int count = 0, pass = 0; count < settings.typed; ++pass) {
        editor.press(keys.home, field_position(4));
        for (int offset = 0; offset < TEXT_WIDTH && count < settings.typed; ++offset, ++count) {
            char character =
                overwrite_character(pass, offset, shown[static_cast<std::size_t>(offset)]);
            shown[static_cast<std::size_t>(offset)] = character;
            editor.press(std::string(1, character), field_position(4, offset + 1), &typed);
        }
    }

    for (int page = 0; page < settings.pages; ++page)
        editor.press(keys.page_down, field_position(4), &page_down);

    // Shift-Tab back to slot 1, then once more: the screen moves one record.
    for (int scroll = 0; scroll < settings.pages; ++scroll) {
        for (int slot = 4; slot > 1; --slot)
            editor.press(keys.backtab, field_position(slot - 1));
        editor.press(keys.backtab, field_position(4), &backtab);
    }

    // Down to the bottom row, then on by one prompt at a time; Tab on the
    // last field; Up to the top row, then back by one prompt at a time.
    for (int slot = 8; slot <= SLOTS; slot += 4)
        editor.press(keys.down, field_position(slot));
    for (int scroll = 0; scroll < settings.pages; ++scroll)
        editor.press(keys.down, field_position(SLOTS), &down_scroll);
    for (int scroll = 0; scroll < settings.pages; ++scroll) {
        editor.press(keys.tab, field_position(SLOTS - 3), &tab_scroll);
        for (int slot = SLOTS - 2; slot <= SLOTS; ++slot)
            editor.press(keys.tab, field_position(slot));
    }
    for (int slot = SLOTS - 4; slot >= 4; slot -= 4)
        editor.press(keys.up, field_position(slot));
    for (int scroll = 0; scroll < settings.pages; ++scroll)
        editor.press(keys.up, field_position(4), &up_scroll);

    Picture before_exit = picture_of(session);
    std::size_t start = session.output().size();
    session.send(keys.esc);
    results.peak_kib = peak_until_exit(session);
    if (!session.wait_for_exit(STEP_TIMEOUT_MS)) fail("kelmor did not end after Esc");
    if (!session.exit_status().exited || session.exit_status().code != 0)
        fail("kelmor did not end with exit code 0 after Esc");
    Picture after_exit = picture_of(session);
    exit_key.samples.push_back({session.output().size() - start,
                                change_between(before_exit, after_exit),
                                after_one_scroll(before_exit, after_exit, session.rows(),
                                                 session.columns(), editor.every_blank)});
    exit_key.first_output = session.output().substr(start);
    results.frames.push_back({after_exit.cells, after_exit.cursor, exit_key.id});

    results.scenarios = {start_up,  typed,   inserted,    deleted,    backspaced, tab,
                         page_down, backtab, down_scroll, tab_scroll, up_scroll,  exit_key};
    return results;
}

// --- CPU, start-up, memory ----------------------------------------------------

// A mix of what editing prompts is: mostly typing and moving within a
// field, often from field to field, now and then a page; both files.
enum KeyKind { KIND_TYPING, KIND_CURSOR, KIND_DELETING, KIND_FIELD, KIND_PAGE, KIND_COUNT };
const char* const KIND_NAMES[KIND_COUNT] = {"typed character", "Left, Right, Home, End, Ins",
                                            "Del, Backspace", "Tab, Shift-Tab, Enter, Up, Down",
                                            "Page Up, Page Down"};

struct ScriptKey {
    std::string bytes;
    KeyKind kind;
};

std::vector<ScriptKey> session_keys(const Keys& keys, int count) {
    Random random{0x73657373696f6eULL};
    const std::string typing =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,?!@";
    // Percent of the keys, in this order.
    const struct {
        int percent;
        const std::string* bytes;  // nullptr: a typed character
        KeyKind kind;
    } mix[] = {
        {45, nullptr, KIND_TYPING},          {7, &keys.left, KIND_CURSOR},
        {6, &keys.right, KIND_CURSOR},       {2, &keys.home, KIND_CURSOR},
        {2, &keys.end, KIND_CURSOR},         {4, &keys.del, KIND_DELETING},
        {4, &keys.backspace, KIND_DELETING}, {2, &keys.ins, KIND_CURSOR},
        {8, &keys.tab, KIND_FIELD},          {3, &keys.backtab, KIND_FIELD},
        {1, &keys.enter, KIND_FIELD},        {5, &keys.down, KIND_FIELD},
        {4, &keys.up, KIND_FIELD},           {4, &keys.page_down, KIND_PAGE},
        {3, &keys.page_up, KIND_PAGE},
    };
    std::vector<ScriptKey> script;
    script.reserve(static_cast<std::size_t>(count));
    while (static_cast<int>(script.size()) < count) {
        int pick = random.below(100);
        for (const auto& entry : mix) {
            if (pick >= entry.percent) {
                pick -= entry.percent;
                continue;
            }
            if (entry.bytes == nullptr) {
                int at = random.below(static_cast<int>(typing.size()));
                script.push_back(
                    {std::string(1, typing[static_cast<std::size_t>(at)]), entry.kind});
            } else {
                script.push_back({*entry.bytes, entry.kind});
            }
            break;
        }
    }
    return script;
}

// Ends kelmor with Esc (it saves) and waits for its end, which must be a
// good one; gives its CPU and peak memory.
ChildUsage end_with_esc(PtySession& session, const Keys& keys) {
    session.send(keys.esc);
    long peak = peak_until_exit(session);
    if (!session.wait_for_exit(STEP_TIMEOUT_MS)) fail("kelmor did not end after Esc");
    if (!session.exit_status().exited || session.exit_status().code != 0)
        fail("kelmor did not end with exit code 0 after Esc");
    ChildUsage usage = usage_of(session);
    usage.peak_kib = peak;
    return usage;
}

// Starts kelmor, waits for its first picture, runs `between` and ends it
// with Esc.
ChildUsage run_once(const Settings& settings, const std::string& directory, const Keys& keys,
                    const std::function<void(PtySession&, Watch&)>& between) {
    PtySession session(kelmor_options(settings, directory));
    if (!session.started()) fail("cannot start " + settings.kelmor);
    {
        Watch watch(session);
        if (!wait_idle(session, watch, -1, 0)) fail("kelmor did not show its screen");
        between(session, watch);
    }
    return end_with_esc(session, keys);
}

// --- The floor ------------------------------------------------------------------

// What this machine charges for a key at the least: a program that only
// takes each key and writes it back, in the same kind of terminal and paced
// the same way. It is this program itself, started with ECHO_MODE.
constexpr const char* ECHO_MODE = "--echo-keys";
constexpr char ECHO_QUIT = 0x1d;  // Ctrl-]

int echo_keys() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        cfmakeraw(&modes);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    char bytes[256];
    for (;;) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        if (poll(&wait, 1, -1) < 0) continue;
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) return 0;
        auto count = static_cast<std::size_t>(got);
        if (std::memchr(bytes, ECHO_QUIT, count) != nullptr) return 0;
        if (write(STDOUT_FILENO, bytes, count) < 0) return 1;
    }
}

std::string this_program() {
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) fail("cannot find this program's own file");
    return path;
}

struct KindFigures {
    long keys = 0;
    double cpu_us = 0;  // from the scheduler's clock, read around each key
    double bytes = 0;
};

struct SessionResults {
    int keys = 0;
    std::vector<double> per_key_us;  // each run's, start-up and saving left out
    double per_key_us_median = 0;
    double baseline_cpu_us = 0;   // a run of start-up and Esc alone, median
    double whole_run_cpu_us = 0;  // start-up and saving included, median
    std::size_t bytes = 0;
    long rusage_max_kib = 0;
    long peak_kib = 0;
    long private_kib = 0;  // own pages resident at the end of the keys
    double wall_ms = 0;
    // Over all runs, by kind of key, and the keys that redrew the screen.
    KindFigures kinds[KIND_COUNT];
    KindFigures redraws;
    std::vector<double> floor_us;  // the echoing program's CPU per key, each run
    double floor_us_median = 0;
};

// CPU per key of the echoing program over the script, start-up left out.
double floor_per_key(const Settings& settings, const std::string& directory,
                     const std::vector<ScriptKey>& script) {
    PtyOptions options = kelmor_options(settings, directory, {ECHO_MODE});
    options.program = this_program();
    PtySession session(options);
    if (!session.started()) fail("cannot start the echoing program");
    double cpu = 0;
    {
        Watch watch(session);
        if (!wait_idle(session, watch, -1, 0)) fail("the echoing program does not wait for keys");
        double before = cpu_ns(watch.pid);
        for (const ScriptKey& key : script) {
            long switches = voluntary_switches(watch.pid);
            session.send(key.bytes);
            if (!wait_idle(session, watch, switches, 0)) fail("the echoing program hangs");
        }
        cpu = cpu_ns(watch.pid) - before;
    }
    session.send(std::string(1, ECHO_QUIT));
    if (!session.wait_for_exit(STEP_TIMEOUT_MS)) fail("the echoing program did not end");
    return cpu / 1e3 / static_cast<double>(script.size());
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The scripted session, paced key by key (each key is sent when kelmor waits
// for it again), a few times over: a virtual machine's figures wander.
SessionResults measure_session(const Settings& settings, const std::string& directory,
                               const Keys& keys) {
    SessionResults results;
    std::vector<ScriptKey> script = session_keys(keys, settings.session_keys);
    results.keys = static_cast<int>(script.size());
    std::vector<double> baselines;
    std::vector<double> whole_runs;
    auto run_script = [&](PtySession& session, Watch& watch) {
        Clock::time_point start = Clock::now();
        std::size_t bytes_before = session.output().size();
        for (const ScriptKey& key : script) {
            long switches = voluntary_switches(watch.pid);
            double cpu_before = cpu_ns(watch.pid);
            std::size_t output_before = session.output().size();
            session.send(key.bytes);
            if (!wait_idle(session, watch, switches, 0))
                fail("kelmor did not come back from " + escaped(key.bytes));
            double cpu = (cpu_ns(watch.pid) - cpu_before) / 1e3;
            auto bytes = static_cast<double>(session.output().size() - output_before);
            KindFigures& kind = results.kinds[key.kind];
            ++kind.keys;
            kind.cpu_us += cpu;
            kind.bytes += bytes;
            if (bytes >= REDRAW_BYTES) {
                ++results.redraws.keys;
                results.redraws.cpu_us += cpu;
                results.redraws.bytes += bytes;
            }
        }
        results.wall_ms = ms_between(start, Clock::now());
        results.bytes = session.output().size() - bytes_before;
        results.private_kib = std::max(results.private_kib, private_resident_kib(watch.pid));
    };
    for (int run = 0; run < settings.session_runs; ++run) {
        write_prompt_files(directory);
        ChildUsage baseline = run_once(settings, directory, keys, [](PtySession&, Watch&) {});
        baselines.push_back(baseline.cpu_us);
        write_prompt_files(directory);
        ChildUsage usage = run_once(settings, directory, keys, run_script);
        whole_runs.push_back(usage.cpu_us);
        results.per_key_us.push_back((usage.cpu_us - baseline.cpu_us) / results.keys);
        results.rusage_max_kib = std::max(results.rusage_max_kib, usage.max_rss_kib);
        results.peak_kib = std::max({results.peak_kib, usage.peak_kib, baseline.peak_kib});
        results.floor_us.push_back(floor_per_key(settings, directory, script));
    }
    results.floor_us_median = median_of(results.floor_us);
    results.per_key_us_median = median_of(results.per_key_us);
    results.baseline_cpu_us = median_of(baselines);
    results.whole_run_cpu_us = median_of(whole_runs);
    return results;
}

struct StartUpResults {
    std::vector<double> ms;
    double median_ms = 0;
    long rusage_max_kib = 0;
    long peak_kib = 0;
};

StartUpResults measure_start_up(const Settings& settings, const std::string& directory,
                                const Keys& keys, const Picture& first_picture) {
    StartUpResults results;
    write_prompt_files(directory);
    for (int run = 0; run < settings.start_up_runs; ++run) {
        Clock::time_point start = Clock::now();
        double elapsed = -1;
        {
            PtySession session(kelmor_options(settings, directory));
            if (!session.started()) fail("cannot start " + settings.kelmor);
            auto deadline = start + std::chrono::milliseconds(STEP_TIMEOUT_MS);
            // Cheap checks first: the whole picture is compared only once the
            // cursor stands in the first field.
            while (Clock::now() < deadline) {
                session.pump(1);
                Clock::time_point now = Clock::now();
                if (!(session.cursor() == first_picture.cursor)) continue;
                if (!same_picture(picture_of(session), first_picture)) continue;
                elapsed = ms_between(start, now);
                break;
            }
            if (elapsed < 0) fail("kelmor did not show its first picture");
            ChildUsage usage = end_with_esc(session, keys);
            results.rusage_max_kib = std::max(results.rusage_max_kib, usage.max_rss_kib);
            results.peak_kib = std::max(results.peak_kib, usage.peak_kib);
        }
        results.ms.push_back(elapsed);
    }
    results.median_ms = median_of(results.ms);
    return results;
}

// --- Waiting ------------------------------------------------------------------

struct IdleResults {
    double key_wait_s = 0;
    double key_wait_cpu_ms = 0;
    double pause_s = 0;
    double pause_cpu_ms = 0;
    double pause_run_ms = 0;
    double pause_run_cpu_ms = 0;
    int pause_exit_code = -1;
    long peak_kib = 0;
};

IdleResults measure_idle(const Settings& settings, const std::string& directory, const Keys& keys) {
    IdleResults results;
    write_prompt_files(directory);
    auto wait_for_nothing = [&](PtySession& session, Watch& watch) {
        double cpu_before = cpu_ns(watch.pid);
        Clock::time_point start = Clock::now();
        auto end = start + std::chrono::seconds(settings.idle_seconds);
        while (Clock::now() < end)
            session.pump(100);
        results.key_wait_cpu_ms = (cpu_ns(watch.pid) - cpu_before) / 1e6;
        results.key_wait_s = ms_between(start, Clock::now()) / 1e3;
    };
    results.peak_kib = run_once(settings, directory, keys, wait_for_nothing).peak_kib;

    // A directory where a prompt file should be: one "ACCESS DENIED" report
    // and its pause, then "Error opening".
    std::string folder = directory + "/NOTAFILE";
    mkdir(folder.c_str(), 0700);
    PtyOptions options = kelmor_options(settings, directory, {"NOTAFILE"});
    options.environment.push_back({"RETRY_COUNT", "1"});
    Clock::time_point start = Clock::now();
    {
        PtySession session(options);
        if (!session.started()) fail("cannot start " + settings.kelmor);
        if (!session.wait_for_text("DOS error", STEP_TIMEOUT_MS))
            fail("no DOS error report for a directory:\n" + session.screen_text());
        Clock::time_point pause_start = Clock::now();
        double cpu_before = cpu_ns(session.pid());
        double cpu_after = cpu_before;
        Clock::time_point pause_end = pause_start;
        // The pause ends where the next line appears; the CPU is read then,
        // before the process is gone.
        while (ms_between(pause_start, Clock::now()) < STEP_TIMEOUT_MS) {
            session.pump(1);
            if (session.screen_text().find("Error") != std::string::npos &&
                session.screen_text().find("Error opening") != std::string::npos) {
                pause_end = Clock::now();
                cpu_after = cpu_ns(session.pid());
                break;
            }
            cpu_after = cpu_ns(session.pid());
            pause_end = Clock::now();
        }
        results.pause_s = ms_between(pause_start, pause_end) / 1e3;
        results.pause_cpu_ms = (cpu_after - cpu_before) / 1e6;
        if (!session.wait_for_exit(STEP_TIMEOUT_MS)) fail("kelmor did not end after the pause");
        results.pause_exit_code = session.exit_status().exited ? session.exit_status().code : -1;
        results.pause_run_cpu_ms = usage_of(session).cpu_us / 1e3;
    }
    results.pause_run_ms = ms_between(start, Clock::now());
    rmdir(folder.c_str());
    return results;
}

// --- Report -------------------------------------------------------------------

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct ScenarioFigures {
    double count = 0;
    double bytes = 0;  // per sample, as are the others
    double cells = 0;
    double bound = 0;
    double after_scroll = 0;
    std::size_t most = 0;
    double ratio() const { return bound > 0 ? bytes / bound : 0; }
    double seconds() const { return bytes / LINK_BYTES_PER_SECOND; }
};

ScenarioFigures figures_of(const Scenario& scenario) {
    ScenarioFigures figures;
    for (const Sample& sample : scenario.samples) {
        figures.bytes += static_cast<double>(sample.bytes);
        figures.cells += sample.change.cells;
        figures.bound += static_cast<double>(sample.change.glyph_bytes);
        figures.after_scroll += static_cast<double>(sample.after_scroll);
        figures.most = std::max(figures.most, sample.bytes);
    }
    figures.count = static_cast<double>(scenario.samples.size());
    if (figures.count > 0) {
        figures.bytes /= figures.count;
        figures.cells /= figures.count;
        figures.bound /= figures.count;
        figures.after_scroll /= figures.count;
    }
    return figures;
}

// The target a scenario is held against on this terminal, and whether it is
// met; "-" for a scenario without one.
std::string target_of(const Scenario& scenario, const ScenarioFigures& figures, bool rep,
                      const char* term) {
    char text[64];
    auto ratio_target = [&](double limit) {
        std::snprintf(text, sizeof text, "ratio <= %.2f: %s", limit,
                      verdict(figures.ratio() <= limit));
        return std::string(text);
    };
    const std::string& name = scenario.name;
    if (name.find("overwrite") != std::string::npos) {
        std::snprintf(text, sizeof text, "%.0f byte: %s", TYPED_BYTES_TARGET,
                      verdict(figures.bytes <= TYPED_BYTES_TARGET));
        return text;
    }
    if (name.find("scrolls") != std::string::npos) {
        double limit = SCROLL_RATIO * figures.after_scroll + SCROLL_SLACK_BYTES;
        std::snprintf(text, sizeof text, "<= %.0f (1.3x after one scroll + 40): %s", limit,
                      verdict(figures.bytes <= limit));
        return text;
    }
    if (name.find("Page Down") != std::string::npos)
        return ratio_target(rep ? REDRAW_RATIO_WITH_REP : REDRAW_RATIO_WITHOUT_REP);
    if (name.find("Esc") != std::string::npos && erases_in_colour(term)) {
        std::snprintf(text, sizeof text, "<= %.0f: %s", ESC_BYTES_TARGET,
                      verdict(figures.bytes <= ESC_BYTES_TARGET));
        return text;
    }
    return "-";
}

void print_wire(const Settings& settings, const WireResults& wire) {
    bool rep = has_rep(wire.term);
    std::printf("\n## Bytes on the wire (80x25, %s, C.UTF-8, %s rep)\n\n", wire.term,
                rep ? "with" : "without");
    std::printf(
        "| scenario | samples | bytes | at 9600 baud | cells changed | lower bound | ratio | "
        "after one scroll | most bytes | target |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const Scenario& scenario : wire.scenarios) {
        ScenarioFigures figures = figures_of(scenario);
        std::printf("| %s | %.0f | %.1f | %.3f s | %.1f | %.1f | %.2f | %.1f | %zu | %s |\n",
                    scenario.name.c_str(), figures.count, figures.bytes, figures.seconds(),
                    figures.cells, figures.bound, figures.ratio(), figures.after_scroll,
                    figures.most, target_of(scenario, figures, rep, wire.term).c_str());
    }
    if (!settings.dump) return;
    std::printf("\nWhat the first sample of each scenario wrote:\n");
    for (const Scenario& scenario : wire.scenarios)
        std::printf("\n%s:\n%s\n", scenario.name.c_str(), escaped(scenario.first_output).c_str());
}

// The first picture and the scenarios with targets side by side, one column
// per terminal.
void print_wire_summary(const std::vector<WireResults>& wires) {
    std::printf("\n## The redraws at 9600 baud, by terminal\n\n| scenario |");
    for (const WireResults& wire : wires)
        std::printf(" %s |", wire.term);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < wires.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (std::size_t index = 0; index < wires.front().scenarios.size(); ++index) {
        const Scenario& first = wires.front().scenarios[index];
        bool first_picture = first.id == 0;
        if (!first_picture && target_of(first, figures_of(first), true, wires.front().term) == "-")
            continue;
        std::printf("| %s |", first.name.c_str());
        for (const WireResults& wire : wires) {
            ScenarioFigures figures = figures_of(wire.scenarios[index]);
            std::printf(" %.0f B, %.2fx, %.2f s |", figures.bytes, figures.ratio(),
                        figures.seconds());
        }
        std::printf("\n");
    }
}

void print_cpu(const SessionResults& session, const StartUpResults& start_up,
               const IdleResults& idle, long wire_peak_kib) {
    long peak = std::max({session.peak_kib, start_up.peak_kib, wire_peak_kib, idle.peak_kib});
    long rusage_peak = std::max(session.rusage_max_kib, start_up.rusage_max_kib);
    double key_wait_rate = idle.key_wait_cpu_ms / idle.key_wait_s;
    double pause_rate = idle.pause_cpu_ms / idle.pause_s;
    auto [fastest, slowest] = std::minmax_element(start_up.ms.begin(), start_up.ms.end());
    auto [least, most] = std::minmax_element(session.per_key_us.begin(), session.per_key_us.end());

    std::printf("\n## CPU, start-up, memory, waiting\n\n");
    std::printf("| figure | value | target |\n|---|---:|---|\n");
    std::printf(
        "| CPU per key, %d-key session, median of %zu runs (start-up and saving left out) | "
        "%.1f us (%.1f..%.1f), %.2fx the floor | <= %.2fx the floor: %s |\n",
        session.keys, session.per_key_us.size(), session.per_key_us_median, *least, *most,
        session.per_key_us_median / session.floor_us_median, CPU_OVER_FLOOR_TARGET,
        verdict(session.per_key_us_median <= CPU_OVER_FLOOR_TARGET * session.floor_us_median));
    std::printf(
        "| the floor: a program that only echoes each key, same pacing, median | "
        "%.1f us | - |\n",
        session.floor_us_median);
    std::printf("| CPU of the whole session run / keys | %.1f us | - |\n",
                session.whole_run_cpu_us / session.keys);
    std::printf("| CPU of a run of start-up and Esc alone | %.2f ms | - |\n",
                session.baseline_cpu_us / 1e3);
    std::printf("| bytes to the terminal per key in the session | %.1f | - |\n",
                static_cast<double>(session.bytes) / session.keys);
    std::printf("| wall time of one session, paced key by key | %.0f ms | - |\n", session.wall_ms);
    std::printf(
        "| start-up to the first complete picture, median of %zu | %.2f ms (%.2f..%.2f) | "
        "< 10 ms: %s |\n",
        start_up.ms.size(), start_up.median_ms, *fastest, *slowest,
        verdict(start_up.median_ms < START_UP_TARGET_MS));
    std::printf("| peak resident memory of kelmor (VmHWM), all runs | %ld KiB | < 4096 KiB: %s |\n",
                peak, verdict(static_cast<double>(peak) < PEAK_RSS_TARGET_KIB));
    std::printf("| of it kelmor's own pages (RssAnon) after the session | %ld KiB | - |\n",
                session.private_kib);
    std::printf("| ru_maxrss from wait4 (counts the forked harness before exec) | %ld KiB | - |\n",
                rusage_peak);
    std::printf("| CPU while waiting for a key, %.1f s | %.3f ms/s | < 1 ms/s: %s |\n",
                idle.key_wait_s, key_wait_rate, verdict(key_wait_rate < IDLE_CPU_TARGET_MS_PER_S));
    std::printf("| CPU in the retry pause, %.2f s | %.3f ms/s | < 1 ms/s: %s |\n", idle.pause_s,
                pause_rate, verdict(pause_rate < IDLE_CPU_TARGET_MS_PER_S));
    std::printf("| the whole retry run: wall, CPU, exit code | %.0f ms, %.2f ms, %d | - |\n",
                idle.pause_run_ms, idle.pause_run_cpu_ms, idle.pause_exit_code);
}

// Where the session's CPU goes, by kind of key.
void print_kinds(const SessionResults& session) {
    std::printf("\n## The session by kind of key (all runs)\n\n");
    std::printf("| keys | share | CPU per key | bytes per key |\n|---|---:|---:|---:|\n");
    long total = 0;
    for (const KindFigures& kind : session.kinds)
        total += kind.keys;
    auto row = [&](const char* name, const KindFigures& figures) {
        if (figures.keys == 0) return;
        auto count = static_cast<double>(figures.keys);
        std::printf("| %s | %.1f%% | %.1f us | %.0f |\n", name,
                    100.0 * count / static_cast<double>(total), figures.cpu_us / count,
                    figures.bytes / count);
    };
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        row(KIND_NAMES[kind], session.kinds[kind]);
    row("of all these: keys that redrew the screen", session.redraws);
}

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--kelmor") {
            settings.kelmor = value();
        } else if (argument == "--dump") {
            settings.dump = true;
        } else if (argument == "--quick") {
            settings.typed = 150;
            settings.insert_cycles = 5;
            settings.pages = 3;
            settings.session_keys = 2000;
            settings.session_runs = 1;
            settings.start_up_runs = 5;
            settings.idle_seconds = 1;
        } else if (argument == "--session-only") {
            settings.session_only = true;
        } else if (argument == "--wire-only") {
            settings.wire_only = true;
        } else if (argument == "--keys") {
            settings.session_keys = std::max(1, std::atoi(value().c_str()));
        } else if (argument == "--runs") {
            settings.session_runs = std::max(1, std::atoi(value().c_str()));
        } else {
            fail(
                "usage: kelmor_bench [--kelmor PATH] [--quick] [--keys N] [--runs N] [--dump] "
                "[--session-only] [--wire-only]");
        }
    }
    return settings;
}

}  // namespace

// --- Beside ncurses ---------------------------------------------------------------

// Per scenario, the mean of the steps whose picture came out the same.
struct BesideFigures {
    double bytes = 0;
    int counted = 0;
    int steps = 0;
};

std::vector<BesideFigures> beside_of(const WireResults& wire,
                                     const std::vector<ReplayStep>& steps) {
    std::vector<BesideFigures> figures(wire.scenarios.size());
    for (std::size_t i = 0; i < steps.size() && i < wire.frames.size(); ++i) {
        int id = wire.frames[i].scenario;
        if (id < 0 || id >= static_cast<int>(figures.size())) continue;
        BesideFigures& scenario = figures[static_cast<std::size_t>(id)];
        ++scenario.steps;
        if (!steps[i].same_picture) continue;
        ++scenario.counted;
        scenario.bytes += static_cast<double>(steps[i].bytes);
    }
    for (BesideFigures& scenario : figures)
        if (scenario.counted > 0) scenario.bytes /= scenario.counted;
    return figures;
}

// Instructions per step, by painter, terminal and scenario, from callgrind.
struct Instructions {
    std::map<std::string, std::pair<double, int>> sums;  // key: painter|term|scenario
    bool measured = false;
    double per_step(const std::string& painter, const std::string& term, int scenario) const {
        auto found = sums.find(painter + "|" + term + "|" + std::to_string(scenario));
        return found == sums.end() || found->second.second == 0
                   ? 0
                   : found->second.first / found->second.second;
    }
};

constexpr const char* REPLAY_MODE = "--replay";

void replay_mark(bool on, const char* painter, const char* term, int scenario) {
    if (scenario < 0) return;
    if (on) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        return;
    }
    CALLGRIND_TOGGLE_COLLECT;
    std::string name = std::string(painter) + "|" + term + "|" + std::to_string(scenario);
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

// Under callgrind: both painters on the frames of the file.
int replay_frames(const char* path) {
    std::vector<std::string> terms;
    std::vector<std::vector<Frame>> frames;
    if (!replay_load(path, terms, frames)) return 1;
    // Unmarked for a profile of the whole replay (--toggle-collect).
    ReplayMark mark = std::getenv("KELMOR_BENCH_UNMARKED") != nullptr ? nullptr : replay_mark;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        replay_kelmor(terms[t].c_str(), SCREEN_ROWS_OF_BENCH, SCREEN_COLUMNS_OF_BENCH, frames[t],
                      mark);
        replay_ncurses(terms[t].c_str(), SCREEN_ROWS_OF_BENCH, SCREEN_COLUMNS_OF_BENCH, frames[t],
                       mark);
    }
    return 0;
}

Instructions measure_instructions(const std::vector<WireResults>& wires,
                                  const std::string& directory) {
    Instructions instructions;
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) return instructions;
    std::vector<std::string> terms;
    std::vector<std::vector<Frame>> frames;
    for (const WireResults& wire : wires) {
        terms.emplace_back(wire.term);
        frames.push_back(wire.frames);
    }
    std::string frames_file = directory + "/frames";
    std::string out_directory = directory + "/callgrind";
    mkdir(out_directory.c_str(), 0700);
    replay_save(frames_file, terms, frames);
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return instructions;
    self[length] = '\0';
    std::string command =
        "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=" + out_directory +
        "/out " + self + " " + REPLAY_MODE + " " + frames_file + " >" + out_directory + "/log 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "kelmor_bench: callgrind failed: %s\n", command.c_str());
        return instructions;
    }
    std::string listing = out_directory + "/list";
    std::system(("ls " + out_directory + " > " + listing).c_str());
    std::ifstream names(listing);
    std::string name;
    while (std::getline(names, name)) {
        if (name.rfind("out", 0) != 0) continue;
        std::ifstream dump(out_directory + "/" + name);
        std::string line, key;
        double total = -1;
        while (std::getline(dump, line)) {
            const std::string trigger = "desc: Trigger: Client Request: ";
            if (line.rfind(trigger, 0) == 0) key = line.substr(trigger.size());
            if (line.rfind("summary: ", 0) == 0) total = std::atof(line.c_str() + 9);
            if (line.rfind("totals: ", 0) == 0 && total < 0) total = std::atof(line.c_str() + 8);
        }
        dump.close();
        std::remove((out_directory + "/" + name).c_str());
        if (key.empty() || total < 0) continue;
        auto& sum = instructions.sums[key];
        sum.first += total;
        ++sum.second;
    }
    std::remove(listing.c_str());
    std::remove((out_directory + "/log").c_str());
    // Kept for a profiler where asked: kelmor_bench --replay FILE paints them again.
    const char* keep = std::getenv("KELMOR_BENCH_FRAMES");
    if (keep == nullptr || std::rename(frames_file.c_str(), keep) != 0)
        std::remove(frames_file.c_str());
    rmdir(out_directory.c_str());
    instructions.measured = !instructions.sums.empty();
    return instructions;
}

void print_beside(const std::vector<WireResults>& wires, const Instructions& instructions) {
    std::printf("\n## Beside %s (newterm, wrefresh; the same pictures)\n\n",
                replay_ncurses_version());
    std::printf(
        "Bytes per step of each, counted only where ncurses' stream shows the same picture in "
        "libvterm (steps counted of all); instructions per step of kelmor's painter "
        "(draw_update) and of ncurses' wrefresh, by callgrind%s.\n\n",
        instructions.measured ? "" : " (valgrind not found: not measured)");
    std::printf(
        "| scenario | terminal | kelmor B | ncurses B | ratio | steps counted | kelmor instr | "
        "ncurses instr | ratio |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const WireResults& wire : wires) {
        std::vector<ReplayStep> steps = replay_ncurses(
            wire.term, SCREEN_ROWS_OF_BENCH, SCREEN_COLUMNS_OF_BENCH, wire.frames, nullptr);
        std::vector<BesideFigures> beside = beside_of(wire, steps);
        for (std::size_t index = 0; index < wire.scenarios.size(); ++index) {
            const Scenario& scenario = wire.scenarios[index];
            ScenarioFigures figures = figures_of(scenario);
            const BesideFigures& theirs = beside[index];
            double ours_instr = instructions.per_step("kelmor", wire.term, scenario.id);
            double theirs_instr = instructions.per_step("ncurses", wire.term, scenario.id);
            std::printf("| %s | %s | %.0f | %.0f | %.2f | %d of %d | %.0fk | %.0fk | %.2f |\n",
                        scenario.name.c_str(), wire.term, figures.bytes, theirs.bytes,
                        theirs.bytes > 0 ? figures.bytes / theirs.bytes : 0, theirs.counted,
                        theirs.steps, ours_instr / 1000, theirs_instr / 1000,
                        theirs_instr > 0 ? ours_instr / theirs_instr : 0);
        }
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], REPLAY_MODE) == 0) return replay_frames(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], ECHO_MODE) == 0) return echo_keys();
    Settings settings = parse(argc, argv);
    if (access(settings.kelmor.c_str(), X_OK) != 0) fail("no kelmor at " + settings.kelmor);
    Keys keys = keys_of_terminal(TERM_NAME);
    std::string directory = make_work_directory();

    std::printf("# kelmor benchmark: %s\n", settings.kelmor.c_str());
    std::fflush(stdout);
    if (settings.session_only) {
        SessionResults session = measure_session(settings, directory, keys);
        std::printf("CPU per key %.2f us (runs:", session.per_key_us_median);
        for (double figure : session.per_key_us)
            std::printf(" %.2f", figure);
        std::printf("), floor %.2f us, %.1f bytes per key, %ld KiB peak, %ld KiB own\n",
                    session.floor_us_median, static_cast<double>(session.bytes) / session.keys,
                    session.peak_kib, session.private_kib);
        print_kinds(session);
        return 0;
    }
    std::vector<WireResults> wires;
    long wire_peak_kib = 0;
    for (const char* term : WIRE_TERMS) {
        wires.push_back(measure_wire(settings, directory, term));
        print_wire(settings, wires.back());
        wire_peak_kib = std::max(wire_peak_kib, wires.back().peak_kib);
        std::fflush(stdout);
    }
    print_wire_summary(wires);
    std::fflush(stdout);
    print_beside(wires, measure_instructions(wires, directory));
    std::fflush(stdout);
    if (settings.wire_only) return 0;
    const WireResults& wire = wires.front();
    SessionResults session = measure_session(settings, directory, keys);
    StartUpResults start_up = measure_start_up(settings, directory, keys, wire.first_picture);
    IdleResults idle = measure_idle(settings, directory, keys);
    print_cpu(session, start_up, idle, wire_peak_kib);
    print_kinds(session);

    std::remove((directory + "/" + FILE1).c_str());
    std::remove((directory + "/" + FILE2).c_str());
    rmdir(directory.c_str());
    return 0;
}
