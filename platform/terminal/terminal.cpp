#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/signals.h"
#include "platform/host/write_all.h"
#include "platform/keys/key_decoder.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/draw.h"
#include "platform/terminal/terminfo.h"
#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "platform/text/locale_text.h"

namespace {

constexpr const char* CONTROLLING_TERMINAL = "/dev/tty";
constexpr int COLOURS_FOR_COLOUR_MODE = 8;

// Everything the console knows of its terminal, in one place.
struct Console {
    bool opened = false;
    TerminalDouble* installed_double = nullptr;
    int tty_fd = -1;
    int output_fd = STDOUT_FILENO;
    // Lines that go to a file or a pipe end in LF alone, as Unix text does;
    // CR LF is for a terminal.
    bool lf_line_ends = false;
    // Some text meant for standard output (there is no terminal) could not
    // be written there.
    bool output_failed = false;
    bool addressable = false;
    bool terminfo_loaded = false;
    KeyInputEncoding key_encoding = KeyInputEncoding::ascii;
    std::string key_codeset;
    std::uint8_t video_mode = VIDEO_MODE_COLOUR;
    TerminalCaps caps;
    GlyphTable glyphs;
    bool line_drawing = false;  // glyphs use the alternate character set
    Painter painter;

    bool screen_phase = false;
    bool redraw_pending = false;
    bool painted = false;
    bool bell_pending = false;  // a beep goes out with the next refresh
    std::uint32_t painted_generation = 0;
    std::uint8_t painted_mode = VIDEO_MODE_COLOUR;

    struct termios original_modes {};
    struct termios raw_modes {};
};
Console console;

// What terminal_restore needs, made ready beforehand so that it can run in a
// signal handler: nothing there but reads, write() and tcsetattr(). It stays
// apart from the console: a handler may interrupt any change to the console
// half done (a std::string growing, the painter mid-reset), while this copy
// holds plain bytes and lock-free atomics, and its screen part is written
// only while `screen` is off, so that the handler never reads it half made.
constexpr std::size_t RESTORE_PREFIX_BYTES = 256;
constexpr std::size_t ROW_MOVE_BYTES = 32;
constexpr std::size_t ERASE_BYTES = 16;
constexpr std::size_t RESTORE_BYTES =
    RESTORE_PREFIX_BYTES + 2 * ROW_MOVE_BYTES + 2 * ERASE_BYTES + 2;
struct RestoreCopy {
    std::atomic<bool> raw_active = false;
    std::atomic<bool> screen = false;  // the restore places the cursor
    std::atomic<int> top = 0;          // PC row at the terminal's top row
    // The terminal's cursor once the last paint was written whole, as
    // cursor_key(row, column); -1 while a write is under way or unknown.
    std::atomic<int> cursor_at = -1;
    int fd = -1;
    struct termios original_modes {};
    int rows = 0;             // of the view
    bool rows_below = false;  // the terminal has rows below the view
    char prefix[RESTORE_PREFIX_BYTES];
    std::size_t prefix_length = 0;
    // To column 0 of each row of the view, and of the row below it.
    char row_moves[SCREEN_ROWS + 1][ROW_MOVE_BYTES];
    std::size_t row_move_lengths[SCREEN_ROWS + 1];
    char erase[ERASE_BYTES];  // ed
    std::size_t erase_length = 0;
    char erase_line[ERASE_BYTES];  // el
    std::size_t erase_line_length = 0;
};
RestoreCopy restore;

constexpr int cursor_key(int row, int column) {
    return row * 0x10000 + column;
}

// A terminal that has gone takes nothing more; the hang-up ends us.
void write_out(int fd, std::string_view bytes) {
    (void)write_all(fd, bytes);
}

bool locale_is_utf8() {
    return locale_codeset_is_utf8(nl_langinfo(CODESET));
}

bool no_color_requested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

// Keys as the PC has them: Ctrl-C, Ctrl-Z and Ctrl-\ are bytes, nothing is
// echoed or translated, and the program writes its own CR LF.
struct termios raw_from(const struct termios& modes) {
    struct termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void enter_raw_mode() {
    if (console.tty_fd < 0) return;
    tcsetattr(console.tty_fd, TCSADRAIN, &console.raw_modes);
    restore.raw_active = true;
    if (console.line_drawing && !console.caps.enacs.empty())
        write_out(console.tty_fd, console.caps.enacs);
}

void terminal_size(int& rows, int& columns) {
    struct winsize size {};
    if (ioctl(console.tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
        return;
    }
    rows = console.caps.size_rows > 0 ? console.caps.size_rows : SCREEN_ROWS;
    columns = console.caps.size_columns > 0 ? console.caps.size_columns : SCREEN_COLUMNS;
}

bool margins_can_be_switched_off() {
    return console.caps.am && !console.caps.rmam.empty() && !console.caps.smam.empty();
}

void copy_bounded(char* target, std::size_t capacity, std::size_t& length,
                  const std::string& text) {
    length = text.size() < capacity ? text.size() : 0;
    std::memcpy(target, text.data(), length);
}

// The terminal's own pen first, so that whatever the restore erases and
// the shell writes after us is in it: sgr0 gives back its colours too, as
// the painter counts on; op where there is no sgr0.
void prepare_restore() {
    restore.screen = false;
    std::string prefix = !console.caps.sgr0.empty() ? console.caps.sgr0 : console.caps.op;
    if (console.painter.margins_off) prefix += console.caps.smam;
    prefix += console.caps.cnorm;
    prefix += console.caps.rmkx;
    if (console.line_drawing) prefix += console.caps.rmacs;
    copy_bounded(restore.prefix, RESTORE_PREFIX_BYTES, restore.prefix_length, prefix);
    restore.rows = console.painter.view_rows;
    restore.rows_below = console.painter.terminal_rows > console.painter.view_rows;
    for (int row = 0; row <= restore.rows; ++row)
        copy_bounded(restore.row_moves[row], ROW_MOVE_BYTES, restore.row_move_lengths[row],
                     terminfo_format(console.caps.cup, row, 0));
    copy_bounded(restore.erase, ERASE_BYTES, restore.erase_length, console.caps.ed);
    copy_bounded(restore.erase_line, ERASE_BYTES, restore.erase_line_length, console.caps.el);
    restore.top = console.painter.top;
    restore.screen = true;
}

// A fresh start: the terminal cleared, margins off, the cursor visible, its
// keys sent as terminfo has them (keypad-transmit), and nothing on it that
// the painter would trust but the blanks of the clear.
void begin_full_redraw(std::string& out) {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    terminal_size(rows, columns);
    if (margins_can_be_switched_off()) out += console.caps.rmam;
    out += console.caps.cnorm;
    out += console.caps.smkx;
    console.painter.caps = &console.caps;
    console.painter.glyphs = &console.glyphs;
    console.painter.colour = pen_colour_for(console.caps, video_memory().video_mode);
    console.painter.margins_off = margins_can_be_switched_off();
    draw_clear(console.painter, rows, columns, out);
    console.painted_mode = video_memory().video_mode;
    console.redraw_pending = false;
    prepare_restore();
}

bool row_is_blank(const VideoMemory& memory, int row) {
    for (const VideoCell& cell : memory.cells[row]) {
        if (!cp437_is_blank(cell.character)) return false;
    }
    return true;
}

// Nothing but blanks on black, as the PC's cleared screen has them.
bool row_is_blank_on_black(const VideoMemory& memory, int row) {
    if (!row_is_blank(memory, row)) return false;
    for (const VideoCell& cell : memory.cells[row])
        if ((cell.attribute & ATTR_BACKGROUND_MASK) != 0) return false;
    return true;
}

// The first row of the view from which every row is blank on black: below
// the last picture.
int blank_rest_from(const VideoMemory& memory, int top, int rows) {
    int row = rows;
    while (row > 0 && row_is_blank_on_black(memory, top + row - 1))
        --row;
    return row;
}

void append(char* buffer, std::size_t& length, const char* bytes, std::size_t count) {
    if (length + count > RESTORE_BYTES) return;
    std::memcpy(buffer + length, bytes, count);
    length += count;
}

}  // namespace

void terminal_open() {
    if (console.opened) return;
    console.opened = true;
    std::setlocale(LC_ALL, "");
    bool utf8 = locale_is_utf8();
    // A double has nobody looking: no terminal, no signal handling that
    // would outlive the test.
    if (console.installed_double != nullptr) return;
    signals_install();
    signals_set_crash_hook(terminal_restore);

    console.tty_fd = open(CONTROLLING_TERMINAL, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (console.tty_fd >= 0 && tcgetattr(console.tty_fd, &console.original_modes) != 0) {
        close(console.tty_fd);
        console.tty_fd = -1;
    }
    if (console.tty_fd < 0) {
        console.output_fd = STDOUT_FILENO;
        console.lf_line_ends = isatty(STDOUT_FILENO) == 0;
        console.glyphs = glyph_table(console.caps, utf8 ? GlyphSet::utf8 : GlyphSet::ascii);
        console.video_mode = no_color_requested() ? VIDEO_MODE_MONO : VIDEO_MODE_COLOUR;
        video_memory().video_mode = console.video_mode;
        return;
    }
    console.output_fd = console.tty_fd;
    // An unknown type, or no terminfo at all, leaves a terminal that only
    // takes text in its flow.
    console.terminfo_loaded = terminfo_load(std::getenv("TERM"), console.tty_fd, console.caps);
    console.addressable = console.terminfo_loaded && !console.caps.cup.empty();
    console.line_drawing = !utf8;
    console.glyphs = glyph_table(console.caps, utf8 ? GlyphSet::utf8 : GlyphSet::line_drawing);
    console.video_mode = (no_color_requested() || console.caps.colors < COLOURS_FOR_COLOUR_MODE)
                             ? VIDEO_MODE_MONO
                             : VIDEO_MODE_COLOUR;
    video_memory().video_mode = console.video_mode;
    restore.fd = console.tty_fd;
    restore.original_modes = console.original_modes;
    console.raw_modes = raw_from(console.original_modes);
    enter_raw_mode();
    // Whoever ends the process some other way still gets the terminal back.
    std::atexit(terminal_restore);
    console.key_codeset = nl_langinfo(CODESET);
    console.key_encoding = key_decoder_encoding_for(console.key_codeset.c_str());
}

TerminalKeyboard terminal_keyboard() {
    TerminalKeyboard keyboard;
    keyboard.fd =
        console.installed_double != nullptr ? console.installed_double->keys_fd : console.tty_fd;
    keyboard.encoding = console.key_encoding;
    keyboard.codeset = console.key_codeset.c_str();
    if (console.terminfo_loaded) {
        keyboard.key_strings = terminfo_key_sequences();
        keyboard.backspace_byte = terminfo_backspace_byte();
    }
    return keyboard;
}
bool terminal_can_address() {
    return console.addressable || console.installed_double != nullptr;
}
std::uint8_t terminal_video_mode() {
    return console.video_mode;
}

// In screen phase nothing is painted here: the terminal catches up when the
// program next waits (terminal_refresh), in one write of only what changed
// since it last did. Painting at every write would send the states in
// between too: a field drawn for show and at once again for editing, and the
// cursor taken to the end of every piece of text on the way.
void terminal_text_written(std::string_view cp437_bytes) {
    if (console.installed_double != nullptr) return;
    if (console.screen_phase) return;
    std::string out;
    bool alternate = false;
    for (std::size_t i = 0; i < cp437_bytes.size(); ++i) {
        char byte = cp437_bytes[i];
        auto character = static_cast<std::uint8_t>(byte);
        if (console.lf_line_ends && character == CHAR_CR && i + 1 < cp437_bytes.size() &&
            static_cast<std::uint8_t>(cp437_bytes[i + 1]) == CHAR_LF)
            continue;
        bool moves = character == CHAR_CR || character == CHAR_LF || character == CHAR_BS;
        const Glyph& glyph = console.glyphs[character];
        bool wants_alternate = !moves && glyph.alternate;
        if (wants_alternate != alternate) {
            out += wants_alternate ? console.caps.smacs : console.caps.rmacs;
            alternate = wants_alternate;
        }
        if (moves) {
            out.push_back(byte);
        } else {
            out += glyph.bytes;
        }
    }
    // The flow goes on after us (the shell's prompt): leave it in the
    // ordinary character set.
    if (alternate) out += console.caps.rmacs;
    if (!write_all(console.output_fd, out) && console.tty_fd < 0) console.output_failed = true;
}

bool terminal_output_failed() {
    return console.output_failed;
}

void terminal_screen_touched() {
    if (console.screen_phase || !console.addressable) return;
    console.screen_phase = true;
    console.redraw_pending = true;
}

bool terminal_in_screen_phase() {
    return console.screen_phase;
}

bool terminal_shows_whole(int first_row, int last_row, int columns) {
    if (console.installed_double != nullptr || !console.screen_phase) return true;
    int rows = SCREEN_ROWS;
    int terminal_columns = SCREEN_COLUMNS;
    terminal_size(rows, terminal_columns);
    if (columns > terminal_columns) return false;
    const int view_rows = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
    const int top =
        draw_follow(console.painter.top, view_rows, SCREEN_ROWS, video_memory().cursor_row);
    return first_row >= top && last_row < top + view_rows;
}

// The view of a terminal smaller than the PC screen follows the cursor here,
// where the program waits, and never to where the drawing took it on the way.
void terminal_refresh() {
    if (!console.screen_phase || !restore.raw_active) return;
    const VideoMemory& memory = video_memory();
    if (memory.video_mode != console.painted_mode) console.redraw_pending = true;
    if (!console.redraw_pending && !console.bell_pending && console.painted &&
        memory.generation == console.painted_generation)
        return;
    std::string out;
    if (console.redraw_pending) begin_full_redraw(out);
    draw_follow_cursor(console.painter, memory);
    draw_update(console.painter, memory, out);
    restore.top = console.painter.top;
    console.painted = true;
    console.painted_generation = memory.generation;
    if (console.bell_pending) out += console.caps.bel;
    console.bell_pending = false;
    restore.cursor_at = -1;
    write_out(console.tty_fd, out);
    const TerminalState& shown = console.painter.state;
    if (shown.known == CursorKnown::exactly)
        restore.cursor_at = cursor_key(shown.row, shown.column);
}

void terminal_beep() {
    if (console.installed_double != nullptr) {
        ++console.installed_double->bells;
        return;
    }
    if (console.tty_fd < 0 || console.caps.bel.empty()) return;
    // On the editing screen the beep rides with the picture it belongs to.
    if (console.screen_phase && restore.raw_active) {
        console.bell_pending = true;
        return;
    }
    write_out(console.tty_fd, console.caps.bel);
}

void terminal_set_double(TerminalDouble* terminal_double) {
    console.installed_double = terminal_double;
}

void terminal_restore() {
    bool was_active = true;
    if (!restore.raw_active.compare_exchange_strong(was_active, false)) return;
    char buffer[RESTORE_BYTES];
    std::size_t length = 0;
    if (restore.screen) {
        const VideoMemory& memory = video_memory();
        append(buffer, length, restore.prefix, restore.prefix_length);
        int top = restore.top;
        int row = memory.cursor_row - top;
        if (row < 0) row = 0;
        if (row >= restore.rows) row = restore.rows - 1;
        // What the terminal keeps below the last picture goes back to its
        // own pen, and so does the cell where the shell's cursor waits: the
        // painter erased them in whatever pen it had last.
        int erase_from = blank_rest_from(memory, top, restore.rows);
        bool erase =
            restore.erase_length > 0 &&
            (erase_from < restore.rows || (erase_from == restore.rows && restore.rows_below));
        if (erase) {
            if (restore.cursor_at != cursor_key(erase_from, 0))
                append(buffer, length, restore.row_moves[erase_from],
                       restore.row_move_lengths[erase_from]);
            append(buffer, length, restore.erase, restore.erase_length);
        }
        if (row >= 0) {
            if (!erase || erase_from != row)
                append(buffer, length, restore.row_moves[row], restore.row_move_lengths[row]);
            // The shell's prompt goes on the row below the PC cursor, or on
            // the cursor's own row when nothing is there yet.
            bool row_free = memory.cursor_column == 0 && row_is_blank(memory, memory.cursor_row);
            if (!row_free) append(buffer, length, "\r\n", 2);
            // A free row inside the picture, blank on black, is the shell's
            // from its first cell on.
            bool erased = erase && erase_from <= row;
            if (row_free && !erased && row_is_blank_on_black(memory, memory.cursor_row))
                append(buffer, length, restore.erase_line, restore.erase_line_length);
        }
    }
    write_out(restore.fd, std::string_view(buffer, length));
    tcsetattr(restore.fd, TCSADRAIN, &restore.original_modes);
    // From here the shell moves the cursor.
    restore.cursor_at = -1;
}

void terminal_suspend() {
    terminal_restore();
}

void terminal_resume() {
    if (console.tty_fd < 0) return;
    enter_raw_mode();
    if (console.screen_phase) console.redraw_pending = true;
}

void terminal_resized() {
    restore.cursor_at = -1;
    if (console.screen_phase) console.redraw_pending = true;
}
