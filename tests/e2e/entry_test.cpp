// The program's entry end to end: the usage text and the sign-off, a first
// file that is not there, and an editing run that has no terminal able to
// show its screen. (Break on the editing screen: signals_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/pty_harness.h"

namespace {

constexpr int EXIT_FATAL = 99;

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const UsageCase& usage_case, std::ostream* out) {
    *out << usage_case.name;
}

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
    EXPECT_EQ(run.output, expected);

    // Three names are not a command line: nothing was opened or written.
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), contents);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Usage,
                         testing::Values(UsageCase{"NoArgument", {}},
                                         UsageCase{"ThreeArguments",
                                                   {"PCBTEXT", "PCBTEXT", "PCBTEXT"}}),
                         [](const testing::TestParamInfo<UsageCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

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
    EXPECT_EQ(run.output, expected);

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

void PrintTo(const NoScreenCase& no_screen_case, std::ostream* out) {
    *out << no_screen_case.name;
}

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
        EXPECT_EQ(run.output, no_screen_case.expected);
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
    [](const testing::TestParamInfo<NoScreenCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
