// The program's entry end to end: the usage text and the sign-off, a first
// file that is not there, and an editing run that has no terminal able to
// show its screen. (Break on the editing screen: signals_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

constexpr int EXIT_FATAL = 99;

// The lines as kelmor writes them to standard output when that is no
// terminal (a file, a pipe): each ends in LF alone.
std::string lf_lines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, WritesTheUsageTextAndTheSignOffAndEndsWithZero) {
    ScratchDirectory dir;
    const std::string contents = prompt_record('A', "Welcome");
    write_bytes(dir.file("PCBTEXT"), contents);
    const std::string expected = usage_text() + sign_off_text();
    PtyOptions options = kelmor_options(dir.path, GetParam().arguments);

    PtySession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(session.output(), expected);
    EXPECT_EQ(screen_lines(session),
              (std::vector<std::string>{
                  "Use this program to edit your PCBoard 14.x-15.x PCBTEXT files.", "",
                  "Usage: kelmor [drive:][\\path\\]pcbtext1 {[drive:][\\path\\]pcbtext2}", "",
                  SIGN_OFF_TITLE, SIGN_OFF_CREDIT}));
    EXPECT_EQ(session.cursor(), (ScreenPosition{6, 0}));
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    CapturedRun run = run_without_terminal(options);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.output, lf_lines(expected));

    // Three names are not a command line: nothing was opened or written.
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), contents);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Usage,
                         testing::Values(UsageCase{"NoArgument", {}},
                                         UsageCase{"ThreeArguments",
                                                   {"PCBTEXT", "PCBTEXT", "PCBTEXT"}}),
                         CaseName());

TEST(Entry, MissingFirstFileEndsWithItsErrorLineAndNoSignOff) {
    ScratchDirectory dir;
    const std::string second = numbered_records(3, 'a', "Zweite");
    write_bytes(dir.file("PCBTEXT.DEU"), second);
    // The second file is never looked at.
    const std::string expected = "Loading: PCBTEXT\r\nError: File does not exist: PCBTEXT\r\n";
    PtyOptions options = kelmor_options(dir.path, {"PCBTEXT", "PCBTEXT.DEU"});

    PtySession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(session.output(), expected);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    CapturedRun run = run_without_terminal(options);
    EXPECT_EQ(run.status.code, EXIT_FATAL);
    EXPECT_EQ(run.output, lf_lines(expected));

    EXPECT_FALSE(std::filesystem::exists(dir.file("PCBTEXT")));
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second);
}

// An editing run where the screen cannot be shown: no terminal at all, or a
// terminal type without cursor addressing.
enum class NoScreen { no_terminal, dumb, term_unset };

struct NoScreenCase {
    const char* name;
    NoScreen how;
    std::vector<std::string> arguments;
    std::string expected;
};

class WithoutAScreen : public testing::TestWithParam<NoScreenCase> {};

TEST_P(WithoutAScreen, LoadsThenEndsWithAnErrorLineAndWritesNothing) {
    const NoScreenCase& no_screen_case = GetParam();
    ScratchDirectory dir;
    write_bytes(dir.file("PCBTEXT"), "Ashort");
    write_bytes(dir.file("PCBTEXT.DEU"), "");
    PtyOptions options = kelmor_options(dir.path, no_screen_case.arguments);

    if (no_screen_case.how == NoScreen::no_terminal) {
        CapturedRun run = run_without_terminal(options);
        EXPECT_TRUE(run.status.exited);
        EXPECT_EQ(run.status.code, EXIT_FATAL);
        EXPECT_EQ(run.output, lf_lines(no_screen_case.expected));
    } else {
        options.term = no_screen_case.how == NoScreen::dumb ? "dumb" : "";
        PtySession session(options);
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
        EXPECT_EQ(session.output(), no_screen_case.expected);
        EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    }
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), "Ashort");
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), "");
}

const std::string NEEDS_A_TERMINAL =
    "Error: The editing screen needs a terminal that can place the cursor.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, WithoutAScreen,
    testing::Values(NoScreenCase{"NoTerminal",
                                 NoScreen::no_terminal,
                                 {"PCBTEXT", "PCBTEXT.DEU"},
                                 "Loading: PCBTEXT\r\nLoading: PCBTEXT.DEU\r\n" + NEEDS_A_TERMINAL},
                    NoScreenCase{"NoTerminalOneFile",
                                 NoScreen::no_terminal,
                                 {"PCBTEXT"},
                                 "Loading: PCBTEXT\r\n" + NEEDS_A_TERMINAL},
                    NoScreenCase{"DumbTerminal",
                                 NoScreen::dumb,
                                 {"PCBTEXT", "PCBTEXT.DEU"},
                                 "Loading: PCBTEXT\r\nLoading: PCBTEXT.DEU\r\n" + NEEDS_A_TERMINAL},
                    NoScreenCase{"TermUnset",
                                 NoScreen::term_unset,
                                 {"PCBTEXT"},
                                 "Loading: PCBTEXT\r\n" + NEEDS_A_TERMINAL}),
    CaseName());

// --- The options of a Unix command ---------------------------------------------

// --help and --version answer on standard output, terminal or not, with
// LF line ends and exit code 0, and look at no file.
TEST(Options, HelpAndVersionGoToStandardOutputAndEndWithZero) {
    const std::string help_start = lf_lines(usage_text()) + "\n  --help ";
    const std::string version = std::string(SIGN_OFF_TITLE) + "\n";
    struct OptionCase {
        std::vector<std::string> arguments;
        std::string starts;  // what standard output starts with
        bool whole;          // and is nothing more
    };
    // clang-format off
    const OptionCase cases[] = {
        {{"--help"},                  help_start, false},
        {{"--version"},               version,    true},
        {{"PCBTEXT", "--version"},    version,    true},
        {{"--version", "--help"},     version,    true},
        {{"--help", "--", "--version"}, help_start, false},
    };
    // clang-format on
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        ScratchDirectory dir;
        PtyOptions options = kelmor_options(dir.path, c.arguments);
        CapturedRun run = run_without_terminal(options);
        EXPECT_TRUE(run.status.exited);
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(run.output.substr(0, c.starts.size()), c.starts) << run.output;
        if (c.whole) {
            EXPECT_EQ(run.output, c.starts);
        }
        EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
        // On a terminal too, where the console would otherwise take the text.
        PtySession session(options);
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, 0);
        EXPECT_EQ(lf_lines(session.output()).substr(0, c.starts.size()), c.starts)
            << session.output();
        EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a file was made";
    }
}

// Whatever kelmor answers on standard output (the usage text without a
// terminal, --help, --version) is an error when standard output does not
// take it: exit 99 and one line on standard error, never 0.
TEST(Options, AnAnswerThatStandardOutputRefusesEndsWithAnError) {
    const std::vector<std::vector<std::string>> command_lines = {
        {}, {"a", "b", "c"}, {"--help"}, {"--version"}};
    for (StandardOutput refusing : {StandardOutput::full_device, StandardOutput::closed_pipe}) {
        for (const std::vector<std::string>& arguments : command_lines) {
            SCOPED_TRACE((refusing == StandardOutput::full_device ? "full, " : "closed, ") +
                         std::to_string(arguments.size()) +
                         (arguments.empty() ? "" : " " + arguments.front()));
            ScratchDirectory dir;
            CapturedRun run = run_without_terminal(kelmor_options(dir.path, arguments),
                                                   PTY_DEFAULT_TIMEOUT_MS, refusing);
            EXPECT_TRUE(run.status.exited) << "signal " << run.status.signal_number;
            EXPECT_EQ(run.status.code, EXIT_FATAL);
            EXPECT_EQ(run.errors, "Error: Cannot write to standard output\n");
        }
    }
    ScratchDirectory dir;
    CapturedRun run = run_without_terminal(kelmor_options(dir.path, {}));
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.errors, "");
}

// After --, every word is a file name, and without it every word that is
// not one of the two options is a file name, a dash or not.
TEST(Options, DoubleDashEndsThemAndEveryOtherWordIsAFileName) {
    struct NameCase {
        std::vector<std::string> arguments;
        std::string loading;
    };
    // clang-format off
    const NameCase cases[] = {
        {{"--", "--help"},    "Loading: --help\n"},
        {{"--", "--version"}, "Loading: --version\n"},
        {{"--", "--"},        "Loading: --\n"},
        {{"-h"},              "Loading: -h\n"},
        {{"--", "-"},         "Loading: -\n"},
    };
    // clang-format on
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ScratchDirectory dir;
        const std::string name = c.arguments.back();
        write_bytes(dir.file(name), prompt_record('A', "Welcome"));
        CapturedRun run = run_without_terminal(kelmor_options(dir.path, c.arguments));
        // No terminal for the editing screen: loaded, then the error line.
        EXPECT_EQ(run.status.code, EXIT_FATAL);
        EXPECT_EQ(run.output, c.loading +
                                  "Error: The editing screen needs a terminal that can place the "
                                  "cursor.\n");
    }
    // A file called --help, edited and saved on a terminal.
    ScratchDirectory dir;
    write_bytes(dir.file("--help"), prompt_record('A', "Welcome"));
    PtySession session(kelmor_options(dir.path, {"--", "--help"}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("B\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(read_bytes(dir.file("--help")), prompt_record('B', "Welcome"));
    // Two names after --, and -- given twice: the second is a name.
    ScratchDirectory two;
    write_bytes(two.file("--"), prompt_record('A', "One"));
    CapturedRun run = run_without_terminal(kelmor_options(two.path, {"--", "--", "--"}));
    EXPECT_EQ(run.output.substr(0, 24), "Loading: --\nLoading: --\n") << run.output;
}

}  // namespace
