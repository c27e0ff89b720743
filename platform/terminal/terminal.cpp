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

bool opened = false;
TerminalDouble* installed_double = nullptr;
int tty_fd = -1;
int output_fd = STDOUT_FILENO;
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

// What terminal_restore needs, made ready beforehand so that it can run in a
// signal handler: nothing there but reads, write() and tcsetattr().
constexpr std::size_t RESTORE_PREFIX_BYTES = 256;
constexpr std::size_t ROW_MOVE_BYTES = 32;
constexpr std::size_t RESTORE_BYTES = RESTORE_PREFIX_BYTES + ROW_MOVE_BYTES + 2;
std::atomic<bool> raw_active = false;
std::atomic<bool> restore_screen = false;  // the restore places the cursor
std::atomic<int> restore_top = 0;          // PC row at the terminal's top row
int restore_rows = 0;
char restore_prefix[RESTORE_PREFIX_BYTES];
std::size_t restore_prefix_length = 0;
char row_moves[SCREEN_ROWS][ROW_MOVE_BYTES];
std::size_t row_move_lengths[SCREEN_ROWS];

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
    if (tty_fd < 0) return;
    tcsetattr(tty_fd, TCSADRAIN, &raw_modes);
    raw_active = true;
    if (line_drawing && !caps.enacs.empty()) write_out(tty_fd, caps.enacs);
}

void terminal_size(int& rows, int& columns) {
    struct winsize size {};
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
        return;
    }
    rows = caps.size_rows > 0 ? caps.size_rows : SCREEN_ROWS;
    columns = caps.size_columns > 0 ? caps.size_columns : SCREEN_COLUMNS;
}

bool margins_can_be_switched_off() {
    return caps.am && !caps.rmam.empty() && !caps.smam.empty();
}

void copy_bounded(char* target, std::size_t capacity, std::size_t& length,
                  const std::string& text) {
    length = text.size() < capacity ? text.size() : 0;
    std::memcpy(target, text.data(), length);
}

void prepare_restore() {
    restore_screen = false;
    std::string prefix = caps.sgr0;
    if (painter.margins_off) prefix += caps.smam;
    prefix += caps.cnorm;
    if (line_drawing) prefix += caps.rmacs;
    copy_bounded(restore_prefix, RESTORE_PREFIX_BYTES, restore_prefix_length, prefix);
    restore_rows = painter.view_rows;
    for (int row = 0; row < restore_rows; ++row)
        copy_bounded(row_moves[row], ROW_MOVE_BYTES, row_move_lengths[row],
                     terminfo_format(caps.cup, row, 0));
    restore_top = painter.top;
    restore_screen = true;
}

// A fresh start: the terminal cleared, margins off, the cursor visible, and
// nothing on it that the painter would trust but the blanks of the clear.
void begin_full_redraw(std::string& out) {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    terminal_size(rows, columns);
    if (margins_can_be_switched_off()) out += caps.rmam;
    out += caps.cnorm;
    painter.caps = &caps;
    painter.glyphs = &glyphs;
    painter.colour = pen_colour_for(caps, video_memory().video_mode);
    painter.margins_off = margins_can_be_switched_off();
    draw_clear(painter, rows, columns, out);
    painted_mode = video_memory().video_mode;
    redraw_pending = false;
    prepare_restore();
}

bool row_is_blank(const VideoMemory& memory, int row) {
    for (const VideoCell& cell : memory.cells[row]) {
        if (!cp437_is_blank(cell.character)) return false;
    }
    return true;
}

void append(char* buffer, std::size_t& length, const char* bytes, std::size_t count) {
    if (length + count > RESTORE_BYTES) return;
    std::memcpy(buffer + length, bytes, count);
    length += count;
}

}  // namespace

void terminal_open() {
    if (opened) return;
    opened = true;
    std::setlocale(LC_ALL, "");
    bool utf8 = locale_is_utf8();
    // A double has nobody looking: no terminal, no signal handling that
    // would outlive the test.
    if (installed_double != nullptr) return;
    signals_install();
    signals_set_crash_hook(terminal_restore);

    tty_fd = open(CONTROLLING_TERMINAL, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty_fd >= 0 && tcgetattr(tty_fd, &original_modes) != 0) {
        close(tty_fd);
        tty_fd = -1;
    }
    if (tty_fd < 0) {
        output_fd = STDOUT_FILENO;
        glyphs = glyph_table(caps, utf8 ? GlyphSet::utf8 : GlyphSet::ascii);
        video_mode = no_color_requested() ? VIDEO_MODE_MONO : VIDEO_MODE_COLOUR;
        video_memory().video_mode = video_mode;
        return;
    }
    output_fd = tty_fd;
    // An unknown type, or no terminfo at all, leaves a terminal that only
    // takes text in its flow.
    terminfo_loaded = terminfo_load(std::getenv("TERM"), tty_fd, caps);
    addressable = terminfo_loaded && !caps.cup.empty();
    line_drawing = !utf8;
    glyphs = glyph_table(caps, utf8 ? GlyphSet::utf8 : GlyphSet::line_drawing);
    video_mode = (no_color_requested() || caps.colors < COLOURS_FOR_COLOUR_MODE)
                     ? VIDEO_MODE_MONO
                     : VIDEO_MODE_COLOUR;
    video_memory().video_mode = video_mode;
    raw_modes = raw_from(original_modes);
    enter_raw_mode();
    // Whoever ends the process some other way still gets the terminal back.
    std::atexit(terminal_restore);
    key_codeset = nl_langinfo(CODESET);
    key_encoding = key_decoder_encoding_for(key_codeset.c_str());
}

TerminalKeyboard terminal_keyboard() {
    TerminalKeyboard keyboard;
    keyboard.fd = tty_fd;
    keyboard.encoding = key_encoding;
    keyboard.codeset = key_codeset.c_str();
    if (terminfo_loaded) {
        keyboard.key_strings = terminfo_key_sequences();
        keyboard.backspace_byte = terminfo_backspace_byte();
    }
    return keyboard;
}
bool terminal_can_address() {
    return addressable || installed_double != nullptr;
}
std::uint8_t terminal_video_mode() {
    return video_mode;
}

// In screen phase nothing is painted here: the terminal catches up when the
// program next waits (terminal_refresh), in one write of only what changed
// since it last did. Painting at every write would send the states in
// between too: a field drawn for show and at once again for editing, and the
// cursor taken to the end of every piece of text on the way.
void terminal_text_written(std::string_view cp437_bytes) {
    if (installed_double != nullptr) return;
    if (screen_phase) return;
    std::string out;
    bool alternate = false;
    for (char byte : cp437_bytes) {
        auto character = static_cast<std::uint8_t>(byte);
        bool moves = character == CHAR_CR || character == CHAR_LF || character == CHAR_BS;
        const Glyph& glyph = glyphs[character];
        bool wants_alternate = !moves && glyph.alternate;
        if (wants_alternate != alternate) {
            out += wants_alternate ? caps.smacs : caps.rmacs;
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
    if (alternate) out += caps.rmacs;
    write_out(output_fd, out);
}

void terminal_screen_touched() {
    if (screen_phase || !addressable) return;
    screen_phase = true;
    redraw_pending = true;
}

bool terminal_in_screen_phase() {
    return screen_phase;
}

// The view of a terminal smaller than the PC screen follows the cursor here,
// where the program waits, and never to where the drawing took it on the way.
void terminal_refresh() {
    if (!screen_phase || !raw_active) return;
    const VideoMemory& memory = video_memory();
    if (memory.video_mode != painted_mode) redraw_pending = true;
    if (!redraw_pending && !bell_pending && painted && memory.generation == painted_generation)
        return;
    std::string out;
    if (redraw_pending) begin_full_redraw(out);
    draw_follow_cursor(painter, memory);
    draw_update(painter, memory, out);
    restore_top = painter.top;
    painted = true;
    painted_generation = memory.generation;
    if (bell_pending) out += caps.bel;
    bell_pending = false;
    write_out(tty_fd, out);
}

void terminal_beep() {
    if (installed_double != nullptr) {
        ++installed_double->bells;
        return;
    }
    if (tty_fd < 0 || caps.bel.empty()) return;
    // On the editing screen the beep rides with the picture it belongs to.
    if (screen_phase && raw_active) {
        bell_pending = true;
        return;
    }
    write_out(tty_fd, caps.bel);
}

void terminal_set_double(TerminalDouble* terminal_double) {
    installed_double = terminal_double;
}

void terminal_restore() {
    bool was_active = true;
    if (!raw_active.compare_exchange_strong(was_active, false)) return;
    char buffer[RESTORE_BYTES];
    std::size_t length = 0;
    if (restore_screen) {
        const VideoMemory& memory = video_memory();
        append(buffer, length, restore_prefix, restore_prefix_length);
        int row = memory.cursor_row - restore_top;
        if (row < 0) row = 0;
        if (row >= restore_rows) row = restore_rows - 1;
        if (row >= 0) {
            append(buffer, length, row_moves[row], row_move_lengths[row]);
            // The shell's prompt goes on the row below the PC cursor, or on
            // the cursor's own row when nothing is there yet.
            bool row_free = memory.cursor_column == 0 && row_is_blank(memory, memory.cursor_row);
            if (!row_free) append(buffer, length, "\r\n", 2);
        }
    }
    write_out(tty_fd, std::string_view(buffer, length));
    tcsetattr(tty_fd, TCSADRAIN, &original_modes);
}

void terminal_suspend() {
    terminal_restore();
}

void terminal_resume() {
    if (tty_fd < 0) return;
    enter_raw_mode();
    if (screen_phase) redraw_pending = true;
}

void terminal_resized() {
    if (screen_phase) redraw_pending = true;
}
