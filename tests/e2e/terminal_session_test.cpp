// kelmor itself on the terminals it may meet: Esc saves and hands the
// terminal back below the sign-off, a terminal that cannot place the cursor
// and no terminal at all end the run with a clear error, and a monochrome
// picture has no colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

// A copy of the sample prompt file in a scratch directory of its own.
struct PromptCopy {
    ScratchDirectory dir;
    std::string path = dir.file("PCBTEXT");
    std::string original = read_bytes(std::string(KELMOR_SOURCE_DIR) + "/samples/PCBTEXT");

    PromptCopy() { write_bytes(path, original); }
};

PtyOptions editing(const PromptCopy& copy) {
    PtyOptions options;
    options.arguments = {"PCBTEXT"};
    options.directory = copy.dir.path;
    return options;
}

TEST(TerminalSession, EscSavesAndThePromptFollowsBelowTheSignOff) {
    PromptCopy copy;
    PtySession session(editing(copy));
    ASSERT_TRUE(session.wait_for_text("ESC [exit]"));
    session.send("Z\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(read_bytes(copy.path)[0], 'Z');
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    // The sign-off ends with a line end: the cursor waits on the empty row
    // after it.
    ScreenPosition cursor = session.cursor();
    EXPECT_EQ(cursor.column, 0);
    EXPECT_EQ(session.row_text(cursor.row), "");
    EXPECT_NE(session.row_text(cursor.row - 1), "");
}

// A run ended on the editing screen, with the cursor in a field, on a
// terminal taller than the picture: the last picture stays whole, and only
// the rows below it are erased, in the terminal's own pen.
TEST(TerminalSession, ABreakOnATallTerminalKeepsTheWholePicture) {
    PromptCopy copy;
    PtyOptions options = editing(copy);
    options.rows = 30;
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_text("ESC [exit]"));
    const std::string footer = session.row_text(24);
    session.send("\x1c");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.row_text(24), footer);
    EXPECT_EQ(read_bytes(copy.path), copy.original);
    for (int row = 25; row < session.rows(); ++row) {
        EXPECT_EQ(session.row_text(row), "") << "row " << row;
        ScreenCell cell = session.cell(row, 0);
        EXPECT_TRUE(cell.foreground.is_default && cell.background.is_default) << "row " << row;
    }
}

struct LineTerminal {
    const char* name;
    const char* term;
};

class LineTerminals : public testing::TestWithParam<LineTerminal> {};

// A terminal that cannot place the cursor, or that terminfo does not know,
// gets its text in the flow and never an escape sequence.
TEST_P(LineTerminals, EndTheRunWithAnErrorLine) {
    PromptCopy copy;
    PtyOptions options = editing(copy);
    options.term = GetParam().term;
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 99);
    EXPECT_NE(session.screen_text().find("Error: "), std::string::npos) << session.screen_text();
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
    EXPECT_EQ(read_bytes(copy.path), copy.original);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    options.arguments.clear();
    PtySession usage(options);
    ASSERT_TRUE(usage.wait_for_exit());
    EXPECT_EQ(usage.exit_status().code, 0);
    EXPECT_NE(usage.screen_text().find("Usage: kelmor"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineTerminals,
                         testing::Values(LineTerminal{"dumb", "dumb"},
                                         LineTerminal{"unknown", "no-such-terminal"},
                                         LineTerminal{"unset", ""}),
                         CaseName());

TEST(TerminalSession, WithoutATerminalTextGoesToStandardOutput) {
    PtyOptions options;
    CapturedRun usage = run_without_terminal(options);
    EXPECT_EQ(usage.status.code, 0);
    EXPECT_NE(usage.output.find("Usage: kelmor"), std::string::npos) << usage.output;
    EXPECT_EQ(usage.output.find('\x1b'), std::string::npos);

    PromptCopy copy;
    CapturedRun run = run_without_terminal(editing(copy));
    EXPECT_EQ(run.status.code, 99);
    EXPECT_NE(run.output.find("Error: "), std::string::npos) << run.output;
    EXPECT_EQ(read_bytes(copy.path), copy.original);
}

TEST(TerminalSession, NoColorGivesTheMonochromePicture) {
    PromptCopy copy;
    PtyOptions options = editing(copy);
    options.environment = {{"NO_COLOR", "1"}};
    PtySession session(options);
    // The field being edited is black on light grey: reverse video.
    ASSERT_TRUE(session.wait_until([&] {
        ScreenPosition cursor = session.cursor();
        return session.cell(cursor.row, cursor.column).reverse;
    }));
    for (int row = 0; row < session.rows(); ++row)
        for (int column = 0; column < session.columns(); ++column) {
            ScreenCell cell = session.cell(row, column);
            ASSERT_TRUE(cell.foreground.is_default && cell.background.is_default)
                << row << "," << column;
        }
    session.send("\x1c");
    ASSERT_TRUE(session.wait_for_exit());
}

}  // namespace
