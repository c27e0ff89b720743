// ncurses beside kelmor: every frame painted cell by cell into stdscr with
// its glyph, colours and attributes, then wrefresh, the way a curses program
// would show it. No smcup (the bytes before the first frame are not
// counted), the terminal's own colours allowed (use_default_colors),
// line insertion and deletion allowed (idlok), so that ncurses scrolls
// where it finds moved lines.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <utility>

#include "bench/replay.h"
#include "bench/replay_vterm.h"

// Last: its macros take ordinary names.
// clang-format off
#include <ncursesw/curses.h>
// clang-format on

namespace {

// Lets ncurses write into a pipe that the same thread empties after each refresh, which gives
// every frame's bytes for counting and for the ReplayScreen. Locale, size variables and pipe
// settings must be in place before newterm. One stdscr and one table of colour pairs last for the
// whole run, so ncurses sends only what changed since the previous frame. The drain reads until
// the pipe has nothing more to give.
std::string drain(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// With use_default_colors in force, init_pair takes -1 as the terminal's own colour.
int colour_number(const CellColour& colour) {
    return colour.is_default || !colour.indexed ? -1 : colour.index;
}

}  // namespace

const char* replay_ncurses_version() {
    return curses_version();
}

std::vector<ReplayStep> replay_ncurses(const char* term, int rows, int columns,
                                       const std::vector<Frame>& frames, ReplayMark mark) {
    std::vector<ReplayStep> steps;
    // Both ncurses and mbsrtowcs take the encoding from the locale, and the cells' text is UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return steps;
    // The write end stays open, so a blocking read on the empty pipe would wait forever instead of
    // ending the drain.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // Nobody reads while ncurses writes: a refresh larger than the pipe would block for good. This
    // makes room for 1048576 bytes.
    fcntl(pipe_fds[0], F_SETPIPE_SZ, 1 << 20);
    FILE* out = fdopen(pipe_fds[1], "w");
    FILE* in = std::fopen("/dev/null", "r");
    // A pipe has no window size to ask for, so ncurses must take it from LINES and COLUMNS.
    use_env(TRUE);
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) return steps;
    set_term(screen);
    nonl();
    start_color();
    use_default_colors();
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // The refresh must leave the cursor where wmove put it, because the comparison checks its
    // position.
    leaveok(stdscr, FALSE);
    ReplayScreen shown(rows, columns);
    fflush(out);
    shown.feed(drain(pipe_fds[0]));  // set-up, not counted

    std::map<std::pair<int, int>, short> pairs;
    for (const Frame& frame : frames) {
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const ScreenCell& cell =
                    frame.cells[static_cast<std::size_t>(row * columns + column)];
                std::pair<int, int> colours{colour_number(cell.foreground),
                                            colour_number(cell.background)};
                auto found = pairs.find(colours);
                if (found == pairs.end()) {
                    // Pair 0 is reserved for the default colours, so numbers start at 1. A
                    // combination keeps its number in later frames and is defined only once.
                    auto number = static_cast<short>(pairs.size() + 1);
                    init_pair(number, static_cast<short>(colours.first),
                              static_cast<short>(colours.second));
                    found = pairs.emplace(colours, number).first;
                }
                attr_t attributes = (cell.bold ? A_BOLD : 0) | (cell.blink ? A_BLINK : 0) |
                                    (cell.reverse ? A_REVERSE : 0) |
                                    (cell.underline ? A_UNDERLINE : 0);
                // Seven characters at most are converted, which leaves the last element as the
                // terminating zero. An empty cell stays a space.
                wchar_t text[8] = {L' ', 0};
                if (!cell.text.empty()) {
                    std::mbstate_t state{};
                    const char* source = cell.text.c_str();
                    std::size_t made = std::mbsrtowcs(text, &source, 7, &state);
                    if (made == static_cast<std::size_t>(-1) || made == 0) {
                        text[0] = L'?';
                        text[1] = 0;
                    }
                }
                cchar_t glyph;
                setcchar(&glyph, text, attributes, found->second, nullptr);
                // Changes only the window in memory; nothing is sent before wrefresh.
                mvwadd_wch(stdscr, row, column, &glyph);
            }
        // Adding cells moved the window's cursor, so it is placed after the last one.
        wmove(stdscr, frame.cursor.row, frame.cursor.column);
        if (mark != nullptr) mark(true, "ncurses", term, frame.scenario);
        wrefresh(stdscr);
        if (mark != nullptr) mark(false, "ncurses", term, frame.scenario);
        // Bytes still held in the stream would otherwise be counted with the next frame.
        fflush(out);
        ReplayStep step;
        std::string bytes = drain(pipe_fds[0]);
        step.bytes = bytes.size();
        shown.feed(bytes);
        step.same_picture = shown.shows(frame);
        steps.push_back(step);
    }
    endwin();
    delscreen(screen);
    // Also closes the pipe's write end, which the stream owns. It comes after endwin, which still
    // writes to it.
    std::fclose(out);
    std::fclose(in);
    close(pipe_fds[0]);
    return steps;
}
