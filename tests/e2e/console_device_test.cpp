// The console device end to end: the console driver draws every byte in
// every attribute straight into video memory, and libvterm must show the
// same picture, cell by cell, on the terminals and in the locales that
// matter; keys sent through the pseudo-terminal must arrive as PC keys; the
// terminal must be left as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/text/cp437.h"
#include "tests/e2e/driver/console_pattern.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/pc_scan_codes.h"
#include "tests/support/picture.h"
#include "tests/support/pty_harness.h"

namespace {

PtyOptions driver(const std::vector<std::string>& arguments,
                  const std::string& term = "xterm-256color",
                  const std::string& locale = "C.UTF-8") {
    PtyOptions options;
    options.program = KELMOR_CONSOLE_DRIVER;
    options.arguments = arguments;
    options.term = term;
    options.locale = locale;
    return options;
}

using Look = TerminalLook;

std::string look_name(const Look& look) {
    std::string name = look.term + "_" + look.locale + (look.no_color ? "_NO_COLOR" : "");
    for (char& c : name)
        if (c == '-' || c == '.') c = '_';
    return name;
}

char32_t expected_code_point(const Look& look, std::uint8_t byte) {
    return expected_terminal_glyph(look.term, look.utf8(), byte);
}

// Empty when the view of the terminal shows pattern `variant` from PC row
// top on; else the first cell that differs.
std::string compare_picture(const PtySession& session, const Look& look, int variant, int top) {
    std::vector<char32_t> glyphs = expected_glyphs(look);
    int rows = std::min(session.rows(), SCREEN_ROWS);
    int columns = std::min(session.columns(), SCREEN_COLUMNS);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            VideoCell wanted = pattern_cell(variant, top + row, column);
            std::string problem =
                compare_cell(look, session.cell(row, column), glyphs[wanted.character],
                             wanted.attribute, is_blank_byte(wanted.character));
            if (!problem.empty())
                return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                       problem;
        }
    return {};
}

bool shows_picture(const PtySession& session, const Look& look, int variant, int top = 0) {
    return compare_picture(session, look, variant, top).empty();
}

class ConsolePicture : public testing::TestWithParam<Look> {};

TEST_P(ConsolePicture, ShowsVideoMemoryCellByCellAndChangesNoTerminalState) {
    const Look& look = GetParam();
    PtyOptions options = driver({"picture"}, look.term, look.locale);
    if (look.no_color) options.environment.push_back({"NO_COLOR", "1"});
    PtySession session(options);
    ASSERT_TRUE(session.started());

    bool shown = session.wait_until([&] { return shows_picture(session, look, 0); });
    ASSERT_TRUE(shown) << compare_picture(session, look, 0, 0);
    // Bytes 7, 27, 155 and the rest went out as glyphs, not as controls.
    EXPECT_EQ(session.bells(), 0);
    EXPECT_FALSE(session.alternate_screen());
    EXPECT_EQ(session.title(), "");
    EXPECT_TRUE(session.cursor_visible());
    // Keypad-transmit on while the screen is up, where the entry has it.
    bool keypad_mode = terminfo_string(look.term, "smkx").find("\x1b[?1h") != std::string::npos;
    EXPECT_EQ(session.private_mode(1), keypad_mode ? 1 : -1);
    EXPECT_EQ(session.cursor(), (ScreenPosition{0, 0}));

    // Every cell changes.
    session.send("1");
    shown = session.wait_until([&] { return shows_picture(session, look, 1); });
    ASSERT_TRUE(shown) << compare_picture(session, look, 1, 0);

    session.send("q");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    // The picture stays; the shell would go on below the PC cursor's row.
    EXPECT_TRUE(shows_picture(session, look, 1));
    EXPECT_EQ(session.cursor(), (ScreenPosition{1, 0}));
    EXPECT_NE(session.private_mode(7), 0);  // auto-wrap back on
    EXPECT_EQ(session.private_mode(1), keypad_mode ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsolePicture,
                         testing::Values(Look{"xterm-256color", "C.UTF-8"},
                                         Look{"xterm-256color", "C"}, Look{"linux", "C.UTF-8", 8},
                                         Look{"linux", "C", 8}, Look{"screen", "C", 8},
                                         Look{"tmux-256color", "C.UTF-8"}, Look{"vt100", "C", 0},
                                         Look{"xterm-256color", "C.UTF-8", 16, true}),
                         [](const testing::TestParamInfo<Look>& param_info) {
                             return look_name(param_info.param);
                         });

bool shows_form(const PtySession& session) {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            char32_t shown = session.cell(row, column).code_point;
            if ((shown == 0 ? U' ' : shown) != cp437_to_unicode(form_cell(row, column).character))
                return false;
        }
    return session.cursor() == ScreenPosition{3, 1};
}

std::size_t glyph_bytes(VideoCell cell) {
    return cp437_glyph_utf8(cell.character).size();
}

TEST(ConsoleOutput, SendsLittleMoreThanTheGlyphsOfWhatChanged) {
    Look look{"xterm-256color", "C.UTF-8"};
    PtySession session(driver({"picture"}));
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0); }));

    // From the test pattern to a screen like the editor's, in one refresh.
    std::size_t changed_glyphs = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            if (!(pattern_cell(0, row, column) == form_cell(row, column)))
                changed_glyphs += glyph_bytes(form_cell(row, column));
    std::size_t before = session.output().size();
    session.send("f");
    ASSERT_TRUE(session.wait_until([&] { return shows_form(session); }));
    std::size_t change = session.output().size() - before;
    EXPECT_LE(change * 2, changed_glyphs * 3) << change << " bytes for " << changed_glyphs;

    // A redraw of the whole screen, as after a resize.
    std::size_t all_glyphs = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            all_glyphs += glyph_bytes(form_cell(row, column));
    before = session.output().size();
    session.signal(SIGWINCH);
    ASSERT_TRUE(session.wait_until(
        [&] { return session.output().size() > before + 1000 && shows_form(session); }));
    std::size_t redraw = session.output().size() - before;
    EXPECT_LE(redraw * 2, all_glyphs * 3) << redraw << " bytes for " << all_glyphs;

    // Typing in overwrite mode: the first character may change the colours,
    // every further one is its glyph alone.
    constexpr int TYPED = 20;
    before = session.output().size();
    for (int typed = 1; typed <= TYPED; ++typed) {
        session.send("x");
        ASSERT_TRUE(session.wait_until([&] { return session.cursor().column == 1 + typed; }));
    }
    std::size_t typing = session.output().size() - before;
    EXPECT_LE(typing, std::size_t{2 * TYPED}) << typing << " bytes for " << TYPED;
    EXPECT_EQ(session.row_text(3).substr(std::strlen("│"), TYPED), std::string(TYPED, 'X'));
    std::printf(
        "[ measured ] change %zu bytes for %zu glyph bytes, redraw %zu for %zu, "
        "%d typed %zu\n",
        change, changed_glyphs, redraw, all_glyphs, TYPED, typing);
}

// What stays after the end is the terminal's where the shell goes on: the
// cell of its cursor, on a free row inside the last picture, and what lies
// below that picture; the picture itself keeps its colours, blank rows on
// blue at its bottom and blank rows on black between its rows alike.
TEST(ConsoleOutput, TheEndLeavesTheTerminalsOwnPenWhereTheShellGoesOn) {
    PtySession session(driver({"picture"}));
    ASSERT_TRUE(session.wait_until([&] { return session.row_text(0) != ""; }));
    session.send("clq");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.cursor(), (ScreenPosition{0, 0}));
    constexpr int ANSI_BLACK = 0;
    constexpr int ANSI_BLUE = 4;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(session.cell(0, column).background.is_default);
        EXPECT_TRUE(session.cell(0, column).foreground.is_default);
        EXPECT_EQ(session.cell(10, column).background.index, ANSI_BLACK);
        EXPECT_EQ(session.cell(22, column).background.index, ANSI_BLUE);
    }
}

TEST(ConsoleOutput, SmallTerminalShowsThePartWithTheCursor) {
    Look look{"xterm-256color", "C.UTF-8"};
    PtyOptions options = driver({"picture"});
    options.rows = 24;
    PtySession session(options);
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0, 0); }))
        << compare_picture(session, look, 0, 0);
    session.send("b");  // the cursor to the last PC row: the view moves by one
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0, 1); }))
        << compare_picture(session, look, 0, 1);
    EXPECT_EQ(session.cursor(), (ScreenPosition{23, 40}));
    session.send("t");
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0, 0); }));
    EXPECT_EQ(session.cursor(), (ScreenPosition{0, 10}));
}

TEST(ConsoleOutput, ResizeRedrawsAtOnce) {
    Look look{"xterm-256color", "C.UTF-8"};
    PtySession session(driver({"picture"}));
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0); }));
    session.send("b");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{24, 40}; }));

    session.resize(24, 80);
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0, 1); }))
        << compare_picture(session, look, 0, 1);

    session.resize(30, 100);
    ASSERT_TRUE(session.wait_until([&] { return shows_picture(session, look, 0, 0); }))
        << compare_picture(session, look, 0, 0);
    EXPECT_EQ(session.cursor(), (ScreenPosition{24, 40}));
    for (int row = 0; row < 30; ++row) {
        std::string text = session.row_text(row);
        // Nothing right of the PC screen, nothing below it.
        if (row >= SCREEN_ROWS) {
            EXPECT_EQ(text, "") << row;
        }
        for (int column = SCREEN_COLUMNS; column < 100; ++column)
            EXPECT_TRUE(session.cell(row, column).text.empty()) << row << "," << column;
    }
}

TEST(ConsoleOutput, LinePhaseShowsGlyphsInTheTerminalsFlow) {
    for (const Look& look : {Look{"xterm-256color", "C.UTF-8"}, Look{"linux", "C", 8}}) {
        PtySession session(driver({"lines"}, look.term, look.locale));
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, 0);
        // 252 glyphs fill three rows and a bit in the terminal's own flow.
        std::vector<char32_t> expected;
        for (int value = 0; value < 256; ++value)
            if (value != 7 && value != 8 && value != 10 && value != 13)
                expected.push_back(expected_code_point(look, static_cast<std::uint8_t>(value)));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            int row = static_cast<int>(i) / SCREEN_COLUMNS;
            int column = static_cast<int>(i) % SCREEN_COLUMNS;
            char32_t shown = session.cell(row, column).code_point;
            EXPECT_EQ(shown == 0 ? U' ' : shown, expected[i]) << look.term << " " << i;
        }
        EXPECT_EQ(session.bells(), 0);
        EXPECT_EQ(session.row_text(4), "dc");  // "ab", BS, "c", then CR, "d"
        EXPECT_EQ(session.cursor(), (ScreenPosition{5, 0}));
        // Left in the ordinary character set, for the shell that follows.
        std::string enter = terminfo_string(look.term, "smacs");
        std::size_t entered = session.output().rfind(enter);
        if (entered != std::string::npos) {
            EXPECT_NE(session.output().find(terminfo_string(look.term, "rmacs"), entered),
                      std::string::npos);
        }
        EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    }
}

// The keys a terminal type sends, from its terminfo entry, and what the PC
// keyboard gives for them.
struct NamedKey {
    const char* capability;
    std::uint8_t scan_code;
};
// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
    {"kcuu1", pc::UP},
    {"kcud1", pc::DOWN},
    {"kcub1", pc::LEFT},
    {"kcuf1", pc::RIGHT},
    {"khome", pc::HOME},
    {"kend", pc::END},
    {"kpp", pc::PGUP},
    {"knp", pc::PGDN},
    {"kich1", pc::INS},
    {"kdch1", pc::DEL},
    {"kf1", pc::F1},
    {"kf2", pc::F2},
    {"kf3", pc::F3},
    {"kf4", pc::F4},
    {"kf5", pc::F5},
    {"kf6", pc::F6},
    {"kf7", pc::F7},
    {"kf8", pc::F8},
    {"kf9", pc::F9},
    {"kf10", pc::F10},
    {"kcbt", pc::TAB},
};
// clang-format on

std::vector<std::string> log_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(read_bytes(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string key_line(int character, int scan_code) {
    return std::to_string(character) + " " + std::to_string(scan_code);
}

class ConsoleKeys : public testing::TestWithParam<std::string> {};

TEST_P(ConsoleKeys, ArriveAsPcKeystrokesInOrder) {
    const std::string term = GetParam();
    ScratchDirectory dir;
    std::string log = dir.file("keys.log");
    PtySession session(driver({"keys", log}, term));
    ASSERT_TRUE(session.started());

    std::vector<std::string> expected;
    auto expect_key = [&](const std::string& bytes, const std::string& line) {
        session.send(bytes);
        expected.push_back(line);
        bool arrived = session.wait_until([&] { return log_lines(log).size() == expected.size(); });
        ASSERT_TRUE(arrived) << "key " << testing::PrintToString(bytes) << " of " << term;
        EXPECT_EQ(log_lines(log).back(), line) << testing::PrintToString(bytes) << " of " << term;
    };
    for (const NamedKey& key : NAMED_KEYS) {
        std::string bytes = terminfo_string(term, key.capability);
        if (bytes.empty()) continue;
        expect_key(bytes, key_line(0, key.scan_code));
    }
    std::string backspace = terminfo_string(term, "kbs");
    expect_key(backspace.empty() ? "\x7f" : backspace, key_line(8, pc::BACKSPACE));
    expect_key("\r", key_line(13, pc::ENTER));
    expect_key("\t", key_line(9, pc::TAB));
    expect_key("\x1b", key_line(27, pc::ESC));
    // Ctrl-C and Ctrl-Z are keys, not signals.
    session.send("\x03\x1a");
    ASSERT_TRUE(session.wait_until([&] { return log_lines(log).size() == expected.size() + 2; }));
    EXPECT_EQ(log_lines(log)[expected.size()].substr(0, 2), "3 ");
    EXPECT_EQ(log_lines(log)[expected.size() + 1].substr(0, 3), "26 ");
    expected.resize(expected.size() + 2);

    // Back to back in one write: all of them, in order.
    std::size_t before = expected.size();
    session.send(terminfo_string(term, "kcuf1") + "ab" + terminfo_string(term, "kcub1") + "c");
    ASSERT_TRUE(session.wait_until([&] { return log_lines(log).size() == before + 5; }));
    std::vector<std::string> lines = log_lines(log);
    EXPECT_EQ(lines[before], key_line(0, pc::RIGHT));
    EXPECT_EQ(lines[before + 1].substr(0, 3), "97 ");
    EXPECT_EQ(lines[before + 2].substr(0, 3), "98 ");
    EXPECT_EQ(lines[before + 3], key_line(0, pc::LEFT));
    EXPECT_EQ(lines[before + 4].substr(0, 3), "99 ");

    // Ctrl-\ is Break: the wait ends, and the terminal is as it was.
    session.send("\x1c");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 255);
    EXPECT_EQ(log_lines(log).back(), "break");
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsoleKeys,
                         testing::Values("xterm-256color", "linux", "screen"), CaseName());

TEST(ConsoleKeys, LatinOneTextArrivesAsItsPcCharacter) {
    ScratchDirectory dir;
    std::string log = dir.file("keys.log");
    PtySession session(driver({"keys", log}, "xterm-256color", "C.UTF-8"));
    session.send("\xc3\xa9");  // é
    ASSERT_TRUE(session.wait_until([&] { return log_lines(log).size() == 1; }));
    EXPECT_EQ(log_lines(log)[0].substr(0, 4), "130 ");
}

// A termination that comes while the program holds it off (as a save does)
// waits for the release. (The signals on the editor itself: signals_test.cpp.)
TEST(ConsoleSignals, TerminationWaitsWhileHeld) {
    ScratchDirectory dir;
    std::string mark = dir.file("mark");
    PtySession session(driver({"picture", mark}));
    session.send("h");
    ASSERT_TRUE(session.wait_until([&] { return session.cell(0, 0).text == "H"; }));
    session.signal(SIGTERM);
    // Still there while held: its screen keeps answering keys.
    session.send("x");
    ASSERT_TRUE(session.wait_until([&] { return session.cell(0, 0).text == "X"; }));
    EXPECT_FALSE(session.exit_status().finished);
    EXPECT_EQ(read_bytes(mark), "");
    session.send("u");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 128 + SIGTERM);
    EXPECT_EQ(read_bytes(mark), "terminated 15\n");
}

}  // namespace
