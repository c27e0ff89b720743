// End-to-end harness: a program in a pseudo-terminal, seen through libvterm.
#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int POLL_SLICE_MS = 20;
constexpr std::size_t READ_BYTES = 65536;
constexpr int EXEC_FAILED = 127;
constexpr const char* PASSED_THROUGH[] = {
    "PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TERMINFO", "TERMINFO_DIRS"};

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::vector<std::string> environment_for(const PtyOptions& options) {
    std::vector<std::string> environment;
    for (const char* name : PASSED_THROUGH) {
        bool overridden = false;
        for (const auto& given : options.environment)
            overridden = overridden || given.first == name;
        const char* value = std::getenv(name);
        if (overridden) continue;
        if (value != nullptr) environment.push_back(std::string(name) + "=" + value);
    }
    if (!options.term.empty()) environment.push_back("TERM=" + options.term);
    if (!options.locale.empty()) {
        environment.push_back("LANG=" + options.locale);
        environment.push_back("LC_ALL=" + options.locale);
    }
    for (const auto& [name, value] : options.environment)
        environment.push_back(name + "=" + value);
    return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: becomes the program, or ends with 127.
[[noreturn]] void exec_program(const PtyOptions& options) {
    std::string program = options.program.empty() ? std::string(KELMOR_BINARY) : options.program;
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = environment_for(options);
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(EXEC_FAILED);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(EXEC_FAILED);
}

ExitStatus status_from(int wait_status) {
    ExitStatus status;
    status.finished = true;
    if (WIFEXITED(wait_status)) {
        status.exited = true;
        status.code = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        status.signalled = true;
        status.signal_number = WTERMSIG(wait_status);
    }
    return status;
}

std::string utf8_of(char32_t code_point) {
    std::string text;
    auto add = [&](unsigned value) { text.push_back(static_cast<char>(value)); };
    if (code_point < 0x80) {
        add(static_cast<unsigned>(code_point));
    } else if (code_point < 0x800) {
        add(0xC0 | (code_point >> 6));
        add(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        add(0xE0 | (code_point >> 12));
        add(0x80 | ((code_point >> 6) & 0x3F));
        add(0x80 | (code_point & 0x3F));
    } else {
        add(0xF0 | (code_point >> 18));
        add(0x80 | ((code_point >> 12) & 0x3F));
        add(0x80 | ((code_point >> 6) & 0x3F));
        add(0x80 | (code_point & 0x3F));
    }
    return text;
}

CellColour colour_of(const VTermScreen* screen, VTermColor colour) {
    CellColour result;
    result.is_default = VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour);
    result.indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (result.indexed) result.index = colour.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
    return result;
}

// The modes of a scratch pseudo-terminal: what a new terminal starts with.
struct termios fresh_terminal_modes() {
    struct termios modes {};
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &modes);
        close(slave);
        close(master);
    }
    return modes;
}

void answer_terminal(const char* bytes, std::size_t length, void* user) {
    int master = *static_cast<int*>(user);
    while (length > 0 && master >= 0) {
        ssize_t written = write(master, bytes, length);
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace

struct PtyCallbacks {
    static int set_property(VTermProp property, VTermValue* value, void* user) {
        auto* session = static_cast<PtySession*>(user);
        switch (property) {
            case VTERM_PROP_CURSORVISIBLE:
                session->cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                session->alternate_screen_ = value->boolean != 0;
                break;
            case VTERM_PROP_TITLE:
#ifdef KELMOR_VTERM_STRING_FRAGMENTS
                if (value->string.initial) session->title_.clear();
                if (value->string.str != nullptr)
                    session->title_.append(value->string.str, value->string.len);
#else
                session->title_ = value->string != nullptr ? value->string : "";
#endif
                break;
            default:
                break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
};

namespace {
// Named, not listed in order: later libvterm releases add callbacks at the end.
VTermScreenCallbacks screen_callbacks() {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = PtyCallbacks::set_property;
    callbacks.bell = PtyCallbacks::bell;
    return callbacks;
}
const VTermScreenCallbacks SCREEN_CALLBACKS = screen_callbacks();
}  // namespace

PtySession::PtySession(const PtyOptions& options)
    : rows_(options.rows), columns_(options.columns), wraps_at_once_(options.wraps_at_once) {
    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vterm_, answer_terminal, &master_);

    initial_modes_ = fresh_terminal_modes();
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    pid_ = forkpty(&master_, nullptr, &initial_modes_, &size);
    if (pid_ == 0) exec_program(options);
    if (pid_ < 0) {
        master_ = -1;
        return;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    if (pid_ > 0 && !status_.finished) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vterm_);
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // The program is not reading; take its output meanwhile.
                pump(POLL_SLICE_MS);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtySession::pump(int timeout_ms) {
    if (master_ < 0) {
        // Hung up: nothing to read, but the wait still takes its time.
        poll(nullptr, 0, timeout_ms);
        return;
    }
    pollfd wait{master_, POLLIN, 0};
    if (poll(&wait, 1, timeout_ms) <= 0) return;
    char bytes[READ_BYTES];
    for (;;) {
        ssize_t got = read(master_, bytes, sizeof bytes);
        if (got <= 0) return;
        output_.append(bytes, static_cast<std::size_t>(got));
        feed(bytes, static_cast<std::size_t>(got));
    }
}

void PtySession::feed(const char* bytes, std::size_t count) {
    if (!wraps_at_once_) {
        vterm_input_write(vterm_, bytes, count);
        return;
    }
    constexpr unsigned char ESC = 0x1b, BEL = 0x07, ST_FINAL = '\\';
    for (std::size_t i = 0; i < count; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        bool glyph_ends = false;
        switch (parse_) {
            case Parse::ground:
                if (byte == ESC) {
                    parse_ = Parse::escape;
                } else if (byte >= 0x80 && byte < 0xC0 && glyph_bytes_left_ > 0) {
                    glyph_ends = --glyph_bytes_left_ == 0;
                } else if (byte >= 0x20 && byte != 0x7f) {
                    glyph_column_ = cursor().column;
                    glyph_bytes_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
                    glyph_ends = glyph_bytes_left_ == 0;
                }
                break;
            case Parse::escape:
                csi_.clear();
                parse_ = byte == '[' ? Parse::csi
                         : (byte == ']' || byte == 'P' || byte == '_' || byte == '^')
                             ? Parse::string
                         : (byte >= 0x20 && byte <= 0x2f) ? Parse::escape_more
                                                          : Parse::ground;
                break;
            case Parse::escape_more:
                if (byte >= 0x30) parse_ = Parse::ground;
                break;
            case Parse::csi:
                if (byte < 0x40 || byte > 0x7e) {
                    csi_.push_back(static_cast<char>(byte));
                    break;
                }
                if (csi_ == "?7") autowrap_ = byte == 'h' ? true : byte == 'l' ? false : autowrap_;
                parse_ = Parse::ground;
                break;
            case Parse::string:
                if (byte == BEL || byte == ST_FINAL) parse_ = Parse::ground;
                break;
        }
        vterm_input_write(vterm_, bytes + i, 1);
        if (glyph_ends && glyph_column_ == columns_ - 1 && autowrap_)
            vterm_input_write(vterm_, "\r\n", 2);
    }
}

bool PtySession::wait_until(const std::function<bool()>& condition, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pump(0);
        if (condition()) return true;
        int left = remaining_ms(deadline);
        if (left == 0) return false;
        pump(left < POLL_SLICE_MS ? left : POLL_SLICE_MS);
    }
}

bool PtySession::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout_ms);
}

bool PtySession::wait_for_exit(int timeout_ms) {
    bool ended = wait_until(
        [&] {
            reap(false);
            return status_.finished;
        },
        timeout_ms);
    // What the program wrote last may still be in the terminal's buffer.
    for (int i = 0; i < 3; ++i)
        pump(POLL_SLICE_MS);
    return ended;
}

void PtySession::reap(bool wait) {
    if (pid_ <= 0 || status_.finished) return;
    int wait_status = 0;
    pid_t result = wait4(pid_, &wait_status, wait ? 0 : WNOHANG, &usage_);
    if (result == pid_) status_ = status_from(wait_status);
}

ScreenCell vterm_screen_cell(VTermScreen* screen, int row, int column) {
    ScreenCell result;
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &cell)) return result;
    result.code_point = cell.chars[0];
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        result.text += utf8_of(cell.chars[i]);
    result.foreground = colour_of(screen, cell.fg);
    result.background = colour_of(screen, cell.bg);
    result.bold = cell.attrs.bold != 0;
    result.underline = cell.attrs.underline != 0;
    result.blink = cell.attrs.blink != 0;
    result.reverse = cell.attrs.reverse != 0;
    return result;
}

ScreenCell PtySession::cell(int row, int column) const {
    return vterm_screen_cell(screen_, row, column);
}

std::string PtySession::row_text(int row) const {
    std::string text;
    std::size_t kept = 0;
    for (int column = 0; column < columns_; ++column) {
        ScreenCell here = cell(row, column);
        text += here.text.empty() ? " " : here.text;
        if (!here.text.empty() && here.text != " ") kept = text.size();
    }
    text.resize(kept);
    return text;
}

std::string PtySession::screen_text() const {
    std::string text;
    for (int row = 0; row < rows_; ++row)
        text += row_text(row) + "\n";
    return text;
}

ScreenPosition PtySession::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row, position.col};
}

int PtySession::private_mode(int mode) const {
    int setting = -1;
    std::size_t at = 0;
    while ((at = output_.find("\x1b[?", at)) != std::string::npos) {
        at += 3;
        std::vector<int> modes;
        int value = 0;
        bool digits = false;
        while (at < output_.size()) {
            char c = output_[at];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                digits = true;
            } else if (c == ';') {
                if (digits) modes.push_back(value);
                value = 0;
                digits = false;
            } else {
                break;
            }
            ++at;
        }
        if (digits) modes.push_back(value);
        if (at >= output_.size() || (output_[at] != 'h' && output_[at] != 'l')) continue;
        for (int found : modes)
            if (found == mode) setting = output_[at] == 'h' ? 1 : 0;
    }
    return setting;
}

void PtySession::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::signal(int signal_number) {
    if (pid_ > 0 && !status_.finished) kill(pid_, signal_number);
}

void PtySession::hang_up() {
    if (master_ < 0) return;
    close(master_);
    master_ = -1;
}

struct termios PtySession::terminal_modes() const {
    struct termios modes {};
    // On a pseudo-terminal's master side these are the slave's modes.
    if (master_ >= 0) tcgetattr(master_, &modes);
    return modes;
}

bool same_terminal_modes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

CapturedRun run_without_terminal(const PtyOptions& options, int timeout_ms,
                                 StandardOutput output_to) {
    CapturedRun run;
    int output_pipe[2];
    int error_pipe[2];
    if (pipe(output_pipe) != 0) return run;
    if (pipe(error_pipe) != 0) {
        close(output_pipe[0]);
        close(output_pipe[1]);
        return run;
    }
    // Closed before the child starts, so that no write of it can land.
    if (output_to == StandardOutput::closed_pipe) {
        close(output_pipe[0]);
        output_pipe[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        signal(SIGPIPE, SIG_DFL);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        if (output_to == StandardOutput::full_device) {
            int full_fd = open("/dev/full", O_WRONLY);
            dup2(full_fd, STDOUT_FILENO);
        } else {
            dup2(output_pipe[1], STDOUT_FILENO);
        }
        dup2(error_pipe[1], STDERR_FILENO);
        for (int fd : {output_pipe[0], output_pipe[1], error_pipe[0], error_pipe[1]})
            if (fd >= 0) close(fd);
        exec_program(options);
    }
    close(output_pipe[1]);
    close(error_pipe[1]);
    if (pid < 0) {
        if (output_pipe[0] >= 0) close(output_pipe[0]);
        close(error_pipe[0]);
        return run;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char bytes[READ_BYTES];
    pollfd waits[2] = {{output_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&run.output, &run.errors};
    while (waits[0].fd >= 0 || waits[1].fd >= 0) {
        int left = remaining_ms(deadline);
        if (left == 0 || poll(waits, 2, left) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (waits[i].fd < 0 || waits[i].revents == 0) continue;
            ssize_t got = read(waits[i].fd, bytes, sizeof bytes);
            if (got > 0) {
                into[i]->append(bytes, static_cast<std::size_t>(got));
                continue;
            }
            close(waits[i].fd);
            waits[i].fd = -1;
        }
    }
    for (const pollfd& wait : waits)
        if (wait.fd >= 0) close(wait.fd);
    int wait_status = 0;
    if (remaining_ms(deadline) == 0) kill(pid, SIGKILL);
    if (waitpid(pid, &wait_status, 0) == pid) run.status = status_from(wait_status);
    return run;
}
