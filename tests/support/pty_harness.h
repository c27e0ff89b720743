// End-to-end harness: runs a program (the built kelmor unless told
// otherwise) in a pseudo-terminal and reads its screen through libvterm, a
// real terminal emulator. Tests send bytes, wait for the screen to show
// something, read cells, colours, the cursor and terminal state, resize,
// signal, and collect the exit status and every byte the program wrote.
// Rows and columns are 0-based throughout.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

// A generous guard against a program that hangs; never a timing check.
inline constexpr int PTY_DEFAULT_TIMEOUT_MS = 10000;

struct PtyOptions {
    std::string program;  // empty: the built kelmor
    std::vector<std::string> arguments;
    std::string directory;  // empty: the test's own
    int rows = 25;
    int columns = 80;
    std::string term = "xterm-256color";  // empty: TERM unset
    std::string locale = "C.UTF-8";       // LANG and LC_ALL; empty: both unset
    // Further variables (NO_COLOR, PCB, RETRY_COUNT ...). The child gets only
    // these, the ones above, PATH and HOME, so the runner's own settings
    // cannot change a test.
    std::vector<std::pair<std::string, std::string>> environment;
    // The terminal wraps as soon as a glyph goes into its last column (with
    // automatic margins on), as a terminal without xenl does, scrolling at
    // the bottom; libvterm on its own waits for the next glyph, as xterm.
    bool wraps_at_once = false;
};

struct CellColour {
    bool is_default = true;  // the terminal's own foreground or background
    bool indexed = false;
    int index = -1;  // palette index when indexed
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct ScreenCell {
    std::string text;  // UTF-8, empty for a cell nothing was written to
    char32_t code_point = 0;
    CellColour foreground;
    CellColour background;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
};

// A cell of a libvterm screen as the tests see it; an empty cell for a
// place off the screen.
ScreenCell vterm_screen_cell(VTermScreen* screen, int row, int column);

struct ScreenPosition {
    int row = 0;
    int column = 0;
    bool operator==(const ScreenPosition&) const = default;
};

struct ExitStatus {
    bool finished = false;  // the program has ended
    bool exited = false;    // ... by exit, with code
    int code = -1;
    bool signalled = false;  // ... by a signal
    int signal_number = 0;
};

class PtySession {
  public:
    explicit PtySession(const PtyOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void send(std::string_view bytes);
    // Feeds what the program wrote into the emulator, waiting at most
    // timeout_ms for the first byte.
    void pump(int timeout_ms = 0);
    // Pumps until condition holds; false if it still does not at the timeout.
    bool wait_until(const std::function<bool()>& condition,
                    int timeout_ms = PTY_DEFAULT_TIMEOUT_MS);
    bool wait_for_text(std::string_view text, int timeout_ms = PTY_DEFAULT_TIMEOUT_MS);
    // Pumps until the program has ended and no output is left.
    bool wait_for_exit(int timeout_ms = PTY_DEFAULT_TIMEOUT_MS);
    ExitStatus exit_status() const { return status_; }
    // What the program used (CPU, peak memory), once it has ended.
    const struct rusage& resource_usage() const { return usage_; }

    ScreenCell cell(int row, int column) const;
    std::string row_text(int row) const;  // trailing blanks dropped
    std::string screen_text() const;      // all rows, each ending in '\n'
    ScreenPosition cursor() const;
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    std::string title() const { return title_; }
    int bells() const { return bells_; }
    // The last DEC private mode setting (CSI ? n h / l) in the output: 1 set,
    // 0 reset, -1 never touched. 1 is cursor keys, 7 auto-wrap, 25 cursor
    // visible, 1049 alternate screen.
    int private_mode(int mode) const;

    void resize(int rows, int columns);
    void signal(int signal_number);
    // Hangs up: closes the terminal's master side, as a lost connection does.
    void hang_up();
    // The modes of the terminal as the program leaves them (tcgetattr).
    struct termios terminal_modes() const;
    // The modes it had when the program started.
    const struct termios& initial_modes() const { return initial_modes_; }

    const std::string& output() const { return output_; }

  private:
    friend struct PtyCallbacks;
    void reap(bool wait);

    pid_t pid_ = -1;
    int master_ = -1;
    int rows_ = 0;
    int columns_ = 0;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    struct termios initial_modes_ {};
    std::string output_;
    ExitStatus status_;
    struct rusage usage_ {};
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    std::string title_;
    int bells_ = 0;
    // What is left of an escape sequence or a UTF-8 character, for
    // wraps_at_once.
    void feed(const char* bytes, std::size_t count);
    bool wraps_at_once_ = false;
    enum class Parse : std::uint8_t {
        ground,
        escape,
        escape_more,
        csi,
        string
    } parse_ = Parse::ground;
    int glyph_bytes_left_ = 0;
    int glyph_column_ = 0;
    std::string csi_;  // the parameters of the sequence being read
    bool autowrap_ = true;
};

// True when two sets of terminal modes are the same.
bool same_terminal_modes(const struct termios& a, const struct termios& b);

struct CapturedRun {
    ExitStatus status;
    std::string output;  // standard output
    std::string errors;  // standard error
};
// Where a run without a terminal writes its standard output: a pipe the
// test reads, a device that is always full, or a pipe nobody reads any more
// (with SIGPIPE as a shell leaves it).
enum class StandardOutput : std::uint8_t { pipe, full_device, closed_pipe };
// Runs the program with no terminal at all: a session of its own (setsid),
// standard input from /dev/null, standard output as asked, standard error
// into a pipe.
CapturedRun run_without_terminal(const PtyOptions& options, int timeout_ms = PTY_DEFAULT_TIMEOUT_MS,
                                 StandardOutput output_to = StandardOutput::pipe);

// A string capability of a terminal type (key strings for tests); empty
// when the type lacks it.
std::string terminfo_string(const std::string& term, const char* capability);
