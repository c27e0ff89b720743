// Every signal that reaches kelmor on the editing screen, and Ctrl-\, in one
// table: with an edit in each file, Break ends the run with "^C" and saves
// nothing; a hang-up or a termination request rescues both buffers to new
// .save files; a stop and a continue, or a resize, hand the terminal back
// or redraw it whole and editing goes on to a save; a crash dies with its
// signal. Every way out leaves the terminal as it was found.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/picture.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

constexpr int EXIT_BREAK = 255;
constexpr int EXIT_BY_SIGNAL = 128;
constexpr const char* TERM = "xterm-256color";

enum class Action { ctrl_backslash, signal, hang_up, stop_and_continue };
enum class Outcome { breaks, rescues, goes_on, crashes };

struct SignalScenario {
    const char* name;
    Action action;
    int signal_number;
    Outcome outcome;
};

// clang-format off
const SignalScenario SCENARIOS[] = {
    {"CtrlBackslash",    Action::ctrl_backslash,    0,        Outcome::breaks},
    {"SIGINT",           Action::signal,            SIGINT,   Outcome::breaks},
    {"SIGQUIT",          Action::signal,            SIGQUIT,  Outcome::breaks},
    {"SIGHUP",           Action::signal,            SIGHUP,   Outcome::rescues},
    {"HangUp",           Action::hang_up,           SIGHUP,   Outcome::rescues},
    {"SIGTERM",          Action::signal,            SIGTERM,  Outcome::rescues},
    {"SIGTSTPAndSIGCONT", Action::stop_and_continue, SIGTSTP,  Outcome::goes_on},
    {"SIGWINCH",         Action::signal,            SIGWINCH, Outcome::goes_on},
    {"SIGSEGV",          Action::signal,            SIGSEGV,  Outcome::crashes},
    {"SIGABRT",          Action::signal,            SIGABRT,  Outcome::crashes},
    {"SIGBUS",           Action::signal,            SIGBUS,   Outcome::crashes},
};
// clang-format on

// The sanitizers of a test build catch faults themselves and end with an
// exit code; for the program's own handler to be seen, as in a release
// build, they leave these signals alone. No core file is left behind.
class SignalsReachTheProgram {
  public:
    SignalsReachTheProgram() {
        const char* options = std::getenv("ASAN_OPTIONS");
        saved_ = options != nullptr ? options : "";
        had_ = options != nullptr;
        std::string ours = saved_.empty() ? "" : saved_ + ":";
        ours += "handle_segv=0:handle_sigbus=0:handle_abort=0";
        setenv("ASAN_OPTIONS", ours.c_str(), 1);
        getrlimit(RLIMIT_CORE, &core_);
        struct rlimit none = core_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~SignalsReachTheProgram() {
        if (had_)
            setenv("ASAN_OPTIONS", saved_.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        setrlimit(RLIMIT_CORE, &core_);
    }
    SignalsReachTheProgram(const SignalsReachTheProgram&) = delete;
    SignalsReachTheProgram& operator=(const SignalsReachTheProgram&) = delete;

  private:
    std::string saved_;
    bool had_ = false;
    struct rlimit core_ {};
};

char process_state(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat_file, line);
    // The state follows the command name, which is in parentheses.
    std::size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

// True when nothing after the terminal's last attribute reset sets one again.
bool attributes_reset_at_end(const std::string& output, const std::string& sgr0) {
    std::size_t reset = output.rfind(sgr0);
    if (reset == std::string::npos) return false;
    for (std::size_t at = output.find("\x1b[", reset + sgr0.size()); at != std::string::npos;
         at = output.find("\x1b[", at + 2)) {
        std::size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && output[end] == 'm') return false;
    }
    return true;
}

class Signals : public testing::TestWithParam<SignalScenario> {};

TEST_P(Signals, EndOrGoOnAsTheirsAndLeaveTheTerminalAsFound) {
    const SignalScenario& scenario = GetParam();
    PromptPair files;
    SignalsReachTheProgram plain_signals;
    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, field_position(1))) << session.screen_text();
    // An edit in each file; the cursor in the first file's text, in colour:
    // there is a pen to put back.
    session.send("Z\tY\t");
    const ScreenPosition field = field_position(3);
    ASSERT_TRUE(editing_at(session, field)) << session.screen_text();
    const std::string picture = session.screen_text();
    const struct termios raw = session.terminal_modes();
    ASSERT_FALSE(same_terminal_modes(raw, session.initial_modes()));
    std::string first_edited = files.first;
    first_edited[record_start(1)] = 'Z';
    std::string second_edited = files.second;
    second_edited[record_start(1)] = 'Y';

    session.pump(0);
    const std::size_t before = session.output().size();
    std::size_t redraw_from = before;
    switch (scenario.action) {
        case Action::ctrl_backslash:
            session.send("\x1c");
            break;
        case Action::signal:
            session.signal(scenario.signal_number);
            break;
        case Action::hang_up:
            session.hang_up();
            break;
        case Action::stop_and_continue:
            session.signal(SIGTSTP);
            ASSERT_TRUE(session.wait_until([&] { return process_state(session.pid()) == 'T'; }));
            // Stopped: the terminal is the shell's again.
            EXPECT_TRUE(terminal_as_found(session));
            EXPECT_TRUE(session.cursor_visible());
            session.pump(0);
            redraw_from = session.output().size();
            session.signal(SIGCONT);
            break;
    }

    if (scenario.outcome == Outcome::goes_on) {
        // Redrawn whole at once: the terminal cleared and every cell sent
        // again, before any key.
        const std::string clear = terminfo_string(TERM, "clear");
        ASSERT_TRUE(session.wait_until([&] {
            return same_terminal_modes(session.terminal_modes(), raw) &&
                   session.output().find(clear, before) != std::string::npos &&
                   session.screen_text() == picture && session.cursor() == field;
        })) << session.screen_text();
        // The redraw alone shows the whole picture on a terminal that had nothing.
        EXPECT_EQ(replayed_screen_text(session.output().substr(redraw_from)), picture);
        session.send("\x1b");
    }
    ASSERT_TRUE(session.wait_for_exit());
    const ExitStatus status = session.exit_status();

    switch (scenario.outcome) {
        case Outcome::breaks:
            EXPECT_TRUE(status.exited);
            EXPECT_EQ(status.code, EXIT_BREAK);
            // "^C" at the cursor, on the picture as it stood, which stays
            // above the shell's next line.
            EXPECT_EQ(session.cell(field.row, field.column).text +
                          session.cell(field.row, field.column + 1).text,
                      "^C")
                << session.screen_text();
            EXPECT_NE(session.row_text(0).find("Editing: ONE"), std::string::npos);
            EXPECT_EQ(session.screen_text().find("Saving: "), std::string::npos);
            EXPECT_EQ(files.listing(), files.untouched());
            break;
        case Outcome::rescues:
            EXPECT_TRUE(status.exited);
            EXPECT_EQ(status.code, EXIT_BY_SIGNAL + scenario.signal_number);
            EXPECT_EQ(files.listing(), (std::map<std::string, std::string>{
                                           {"ONE", files.first},
                                           {"TWO", files.second},
                                           {"ONE.save", PromptPair::run_image(first_edited)},
                                           {"TWO.save", PromptPair::run_image(second_edited)}}));
            // Where each rescue went, one line a file, after the terminal is
            // back; a hung-up terminal shows nothing.
            if (scenario.action != Action::hang_up) {
                EXPECT_NE(session.output().find("Edits of ONE saved in: ONE.save\r\n"
                                                "Edits of TWO saved in: TWO.save\r\n"),
                          std::string::npos);
            }
            break;
        case Outcome::goes_on:
            EXPECT_TRUE(status.exited);
            EXPECT_EQ(status.code, 0);
            EXPECT_EQ(files.listing(), (std::map<std::string, std::string>{
                                           {"ONE", first_edited}, {"TWO", second_edited}}));
            break;
        case Outcome::crashes:
            EXPECT_TRUE(status.signalled);
            EXPECT_EQ(status.signal_number, scenario.signal_number);
            EXPECT_TRUE(attributes_reset_at_end(session.output(), terminfo_string(TERM, "sgr0")));
            EXPECT_EQ(files.listing(), files.untouched());
            break;
    }
    // No other outcome says that something was saved.
    std::size_t saved_in = 0;
    for (std::size_t at = session.output().find("saved in"); at != std::string::npos;
         at = session.output().find("saved in", at + 1))
        ++saved_in;
    if (scenario.action != Action::hang_up) {
        EXPECT_EQ(saved_in, scenario.outcome == Outcome::rescues ? 2u : 0u);
    }
    // A hung-up terminal has nobody to give it back to.
    if (scenario.action == Action::hang_up) return;
    EXPECT_TRUE(terminal_as_found(session));
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_NE(session.private_mode(7), 0);  // auto-wrap back on
    EXPECT_FALSE(session.alternate_screen());
}

INSTANTIATE_TEST_SUITE_P(Table, Signals, testing::ValuesIn(SCENARIOS), CaseName());

}  // namespace
