// The console: cursor movement, wrapping and scrolling of writes on both
// output paths, the attribute arithmetic, numbers, the two-step key read and
// Ctrl-Break.
#include "ui/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_memory.h"
#include "platform/text/ascii.h"
#include "screen_probe.h"
#include "tests/support/case_names.h"

namespace {

using test_cases::PrintTo;

// Every row filled with its own letter, so that a scroll shows where rows went.
void fill_rows_with_letters() {
    // Video calls count rows from 0 while console_goto and cell_at count from 1, so the letter on
    // screen row n is 'A' + n - 1: 'A' on row 1, 'Y' on row 25.
    for (int row = 0; row < SCREEN_ROWS; ++row)
        video_fill(0, row, SCREEN_COLUMNS, static_cast<std::uint8_t>('A' + row), ATTR_DEFAULT);
}

// Column and row count from 1, as in console_goto. The attribute is not listed because each such
// cell must carry WRITE_ATTR.
struct ExpectedCell {
    int column;
    int row;
    char character;
};

struct WriteCase {
    const char* name;
    int column;  // where the write starts
    int row;
    std::string text;
    int width;
    CellPosition cursor;  // after the write
    // These are positions after the whole write, scroll included: an 'a' written on row 25 before
    // a scroll is listed on row 24.
    std::vector<ExpectedCell> cells;
    bool scrolled;  // the screen moved up one row, row 25 blank in the attribute
};

// Bright foreground 14 on background 1. It comes into force only after the letters are laid down
// with ATTR_DEFAULT, so it marks what the write itself touched.
constexpr std::uint8_t WRITE_ATTR = 0x1E;

// clang-format off
const std::vector<WriteCase> WRITE_CASES = {
    {"wraps_after_column_80", 79, 3, "abc", 0, {2, 4}, {{79, 3, 'a'}, {80, 3, 'b'}, {1, 4, 'c'}}, false},
    {"character_at_bottom_right_scrolls_at_once", 80, 25, "Z", 0, {1, 25}, {{80, 24, 'Z'}}, true},
    {"backspace_stops_at_column_1", 1, 5, "\b\bx", 0, {2, 5}, {{1, 5, 'x'}}, false},
    {"backspace_erases_nothing", 10, 5, "ab\b", 0, {11, 5}, {{10, 5, 'a'}, {11, 5, 'b'}}, false},
    {"backspace_then_overwrite", 10, 5, "ab\bc", 0, {12, 5}, {{10, 5, 'a'}, {11, 5, 'c'}}, false},
    {"line_feed_keeps_the_column", 10, 5, "a\nb", 0, {12, 6}, {{10, 5, 'a'}, {11, 6, 'b'}}, false},
    {"line_feed_on_row_25_scrolls", 5, 25, "a\nb", 0, {7, 25}, {{5, 24, 'a'}, {6, 25, 'b'}}, true},
    {"carriage_return_to_column_1", 10, 5, "a\rb", 0, {2, 5}, {{10, 5, 'a'}, {1, 5, 'b'}}, false},
    {"bell_leaves_the_cursor", 10, 5, "a\ab", 0, {12, 5}, {{10, 5, 'a'}, {11, 5, 'b'}}, false},
    {"width_pads_in_front", 1, 2, "ab", 5, {6, 2}, {{1, 2, ' '}, {3, 2, ' '}, {4, 2, 'a'}, {5, 2, 'b'}}, false},
    {"empty_text_with_width_is_blanks", 4, 2, "", 3, {7, 2}, {{4, 2, ' '}, {6, 2, ' '}}, false},
    {"width_below_length_pads_nothing", 1, 2, "abcd", 2, {5, 2}, {{1, 2, 'a'}, {4, 2, 'd'}}, false},
    {"other_control_codes_are_glyphs", 1, 2, std::string("\x1b\x01\x00", 3), 0, {4, 2}, {{1, 2, '\x1b'}, {2, 2, '\x01'}, {3, 2, '\0'}}, false},
    {"high_bytes_are_glyphs", 1, 2, "\xC9\xCD", 0, {3, 2}, {{1, 2, '\xC9'}, {2, 2, '\xCD'}}, false},
};
// clang-format on

class ConsoleWrite : public ::testing::TestWithParam<WriteCase> {
  protected:
    void SetUp() override { reset_pc(); }
    void TearDown() override { reset_pc(); }

    // The case on a lettered screen through one output path; gives the screen.
    VideoMemory run(bool direct) {
        const WriteCase& c = GetParam();
        // One test calls this twice on the same global screen; without a reset and a refill the
        // second run would start from what the first one left.
        reset_pc();
        fill_rows_with_letters();
        direct_video = direct;
        console_goto(c.column, c.row);
        current_attribute = WRITE_ATTR;
        console_write(c.text, c.width);
        // Returned by value, so that the picture from the first run outlives the reset at the
        // start of the second.
        return video_memory();
    }
};

// The case runs once on each output path. The cell checks read the live screen, which is the
// direct run's; the BIOS run is held to the same result by the comparison of the two pictures at
// the end.
TEST_P(ConsoleWrite, MovesTheCursorAndWritesTheCells) {
    const WriteCase& c = GetParam();
    VideoMemory bios = run(false);
    VideoMemory direct = run(true);
    EXPECT_EQ(cursor_at(), c.cursor);
    for (const ExpectedCell& cell : c.cells) {
        // A plain char may be signed, so a glyph such as '\xC9' has to become 0xC9 before it can
        // be compared with a video byte.
        VideoCell expected = {static_cast<std::uint8_t>(cell.character), WRITE_ATTR};
        EXPECT_EQ(cell_at(cell.column, cell.row), expected)
            << "column " << cell.column << " row " << cell.row;
    }
    // One scroll moves the 'B' of row 2 to row 1 and the 'Y' of row 25 to row 24. Two scrolls
    // would leave 'C' on row 1, none would leave 'A'.
    if (c.scrolled) {
        EXPECT_EQ(cell_at(1, 1).character, 'B');
        EXPECT_EQ(cell_at(1, 24).character, 'Y');
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            VideoCell bottom = cell_at(column, 25);
            // A scrolled case may have written on the new bottom row, like the 'b' of "a\nb"; that
            // cell is checked through the case's own list.
            if (bottom.character != ' ') continue;  // a written cell
            EXPECT_EQ(bottom.attribute, WRITE_ATTR) << "column " << column;
        }
    } else {
        // No case without a scroll writes in these two corners, so both must still show the
        // letters of the fill.
        EXPECT_EQ(cell_at(1, 1).character, 'A');
        EXPECT_EQ(cell_at(80, 25).character, 'Y');
    }
    // Direct video and the BIOS services are two ways to the same screen.
    EXPECT_EQ(std::memcmp(bios.cells, direct.cells, sizeof bios.cells), 0);
    // The cells can agree while the cursors differ, for example after a bell or a backspace, so
    // the cursor is compared on its own.
    EXPECT_EQ(bios.cursor_column, direct.cursor_column);
    EXPECT_EQ(bios.cursor_row, direct.cursor_row);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWrite, ::testing::ValuesIn(WRITE_CASES), CaseName());

class Console : public ::testing::Test {
  protected:
    void SetUp() override { reset_pc(); }
    void TearDown() override { reset_pc(); }
};

// Starting at column 78 makes the four glyphs cross the right edge: three fill columns 78 to 80
// and the fourth lands in column 1 of row 5. Had any of them acted as a control, the cells and the
// cursor would not line up this way.
TEST(ConsoleGlyphs, ControlBytesShowAsGlyphsOnBothPaths) {
    for (bool direct : {true, false}) {
        reset_pc();
        direct_video = direct;
        console_goto(78, 4);
        current_attribute = WRITE_ATTR;
        console_write_glyphs("\a\b\n\r");
        EXPECT_EQ(cell_at(78, 4), (VideoCell{CHAR_BEL, WRITE_ATTR}));
        EXPECT_EQ(cell_at(79, 4), (VideoCell{CHAR_BS, WRITE_ATTR}));
        EXPECT_EQ(cell_at(80, 4), (VideoCell{CHAR_LF, WRITE_ATTR}));
        EXPECT_EQ(cell_at(1, 5), (VideoCell{CHAR_CR, WRITE_ATTR}));
        EXPECT_EQ(cursor_at(), (CellPosition{2, 5}));
    }
    // This test uses no fixture, so nothing else puts the globals back for the test that follows.
    reset_pc();
}

// BEL in the program's own text rings the bell on both output paths; a
// record's BEL shown as a glyph never does.
TEST_F(Console, BelRingsOnceOnBothPathsAndNeverAsAGlyph) {
    for (bool direct : {true, false}) {
        // The reset also has to bring the bell count back to 0, since each pass expects exactly 1.
        reset_pc();
        direct_video = direct;
        console_write("a\ab");
        EXPECT_EQ(bells_rung(), 1) << (direct ? "direct" : "BIOS");
        // The count staying at 1 after this write shows that the glyph path added no ring.
        console_write_glyphs("\a");
        EXPECT_EQ(bells_rung(), 1) << (direct ? "direct" : "BIOS");
    }
}

TEST_F(Console, ScrollBlanksTheBottomRowInTheCurrentAttribute) {
    fill_rows_with_letters();
    console_goto(1, 25);
    // Set after the fill, so that 0x4F on the bottom row can only come from the scroll and not
    // from the letters moved up.
    current_attribute = 0x4F;
    console_newline();
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        ASSERT_EQ(cell_at(column, 25), (VideoCell{' ', 0x4F})) << "column " << column;
    EXPECT_EQ(row_text(24), std::string(SCREEN_COLUMNS, 'Y'));
    EXPECT_EQ(cursor_at(), (CellPosition{1, 25}));
}

// Clearing to the end of the line includes the cursor's own cell: from column 70 it blanks 11
// cells, 70 to 80, and leaves 69 letters. The cursor stays there, whereas clearing the screen
// sends it to column 1 of row 1.
TEST_F(Console, ClearAndClearToEndOfLine) {
    current_attribute = 0x17;
    for (bool direct : {true, false}) {
        fill_rows_with_letters();
        direct_video = direct;
        console_goto(70, 3);
        console_clear_eol();
        EXPECT_EQ(row_text(3), std::string(69, 'C') + std::string(11, ' ')) << direct;
        EXPECT_EQ(cell_at(70, 3).attribute, 0x17) << direct;
        EXPECT_EQ(cell_at(80, 3).attribute, 0x17) << direct;
        EXPECT_EQ(cell_at(69, 3).attribute, ATTR_DEFAULT) << direct;
        EXPECT_EQ(cell_at(1, 4).character, 'D') << direct;
        EXPECT_EQ(cursor_at(), (CellPosition{70, 3})) << direct;
    }

    for (bool direct : {true, false}) {
        // The pass before left the screen blank, so without new letters this one would succeed
        // even if console_clear did nothing.
        fill_rows_with_letters();
        direct_video = direct;
        console_goto(5, 5);
        console_clear();
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            for (int column = 1; column <= SCREEN_COLUMNS; ++column)
                ASSERT_EQ(cell_at(column, row), (VideoCell{' ', 0x17}));
        EXPECT_EQ(cursor_at(), (CellPosition{1, 1}));
    }
}

TEST_F(Console, GotoOffTheScreenIsIgnored) {
    console_goto(80, 25);
    EXPECT_EQ(cursor_at(), (CellPosition{80, 25}));
    console_goto(7, 9);
    // One step beyond each of the four edges, then a pair with both values negative. The cursor
    // must stay at 7,9, not be clamped to the nearest edge.
    const std::vector<CellPosition> off_screen = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}};
    for (CellPosition position : off_screen) {
        console_goto(position.column, position.row);
        EXPECT_EQ(cursor_at(), (CellPosition{7, 9})) << position.column << "," << position.row;
    }
}

struct AttributeCase {
    const char* name;
    std::uint8_t before;
    // A plain function pointer that takes an int, so console functions without an argument need a
    // small wrapper to fit the table.
    void (*operation)(int);
    int argument;
    std::uint8_t after;
};

void dim(int) {
    console_dim();
}
void bright(int) {
    console_bright();
}

// The low four bits are the foreground, the next three the background and the top bit is blink.
// Foreground 20 is 16 + 4, so on 0x17 it keeps background 1, sets colour 4 and adds blink: 0x94.
// Background 12 gives 12 mod 8 = 4, so 0x0F becomes 0x4F.
const std::vector<AttributeCase> ATTRIBUTE_CASES = {
    {"foreground_keeps_background", 0x17, console_set_foreground, 4, 0x14},
    {"foreground_sets_bright_colours", 0x10, console_set_foreground, 14, 0x1E},
    {"foreground_16_to_31_blinks", 0x17, console_set_foreground, 20, 0x94},
    {"foreground_31_blinks_bright_white", 0x70, console_set_foreground, 31, 0xFF},
    {"foreground_below_16_clears_blink", 0xF7, console_set_foreground, 3, 0x73},
    {"background_keeps_foreground_and_blink", 0x8F, console_set_background, 4, 0xCF},
    {"background_takes_colour_mod_8", 0x0F, console_set_background, 12, 0x4F},
    {"background_black", 0x7F, console_set_background, 0, 0x0F},
    {"dim_clears_intensity", 0x9F, dim, 0, 0x97},
    {"dim_of_dim_stays", 0x17, dim, 0, 0x17},
    {"bright_sets_intensity", 0x17, bright, 0, 0x1F},
};

class ConsoleAttribute : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ConsoleAttribute, Arithmetic) {
    const AttributeCase& c = GetParam();
    current_attribute = c.before;
    c.operation(c.argument);
    EXPECT_EQ(current_attribute, c.after);
    // The fixture has no reset of its own, and the attribute is a global that would reach the next
    // test.
    current_attribute = ATTR_DEFAULT;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleAttribute, ::testing::ValuesIn(ATTRIBUTE_CASES), CaseName());

// The width is a minimum: 42 in width 5 gets three blanks in front, while 123456 in width 3 is
// shown whole. The two INT32 limits are there because the smallest value has no positive
// counterpart in 32 bits.
TEST_F(Console, WriteIntPadsButNeverCuts) {
    struct IntCase {
        std::int32_t value;
        int width;
        std::string shown;
    };
    // clang-format off
    const std::vector<IntCase> cases = {
        {0, 0, "0"},
        {42, 5, "   42"},
        {-7, 3, " -7"},
        {1, 3, "  1"},
        {123456, 3, "123456"},
        {INT32_MIN, 0, "-2147483648"},
        {INT32_MAX, 12, "  2147483647"},
    };
    // clang-format on
    for (const IntCase& c : cases) {
        // Blanks the screen, so that digits of a longer number from an earlier case cannot stand
        // behind a shorter one.
        video_reset(VIDEO_MODE_COLOUR, ATTR_DEFAULT);
        console_goto(1, 1);
        console_write_int(c.value, c.width);
        // Reads one column more than the number needs, so a stray character after the last digit
        // would show.
        EXPECT_EQ(row_text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.value;
        EXPECT_EQ(cursor_at().column, static_cast<int>(c.shown.size()) + 1);
    }
}

// A keystroke with character 0 takes two reads, first 0 and then its scan code; the others take
// one. The five keystrokes here therefore give eight reads, and even the one with scan code 0
// takes its two.
TEST_F(Console, ExtendedKeysAreReadInTwoSteps) {
    keyboard_push({'a', 30});
    keyboard_push({0, 72});
    keyboard_push({'b', 48});
    keyboard_push({0, 59});
    keyboard_push({0, 0});
    EXPECT_EQ(console_read_key(), 'a');
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 72);  // from the same keystroke, not the queue
    EXPECT_EQ(console_read_key(), 'b');
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 59);
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_TRUE(keyboard_empty());
}

// Keystrokes told apart by their place in a long run.
Keystroke nth(std::size_t i) {
    return Keystroke{static_cast<std::uint8_t>(i % 251 + 1), static_cast<std::uint8_t>(i / 251)};
}

// Every key typed while the program is busy is kept, in order, up to a
// limit no typing reaches; past it the queue refuses keys and goes on.
TEST_F(Console, KeystrokeQueueKeepsEveryKeyUpToItsLimit) {
    for (std::size_t i = 0; i < KEYBOARD_QUEUE_LIMIT; ++i)
        ASSERT_TRUE(keyboard_push(nth(i))) << i;
    EXPECT_FALSE(keyboard_push({'x', 45}));
    for (std::size_t i = 0; i < KEYBOARD_QUEUE_LIMIT; ++i) {
        Keystroke key{};
        ASSERT_TRUE(keyboard_pop(key));
        ASSERT_EQ(key, nth(i)) << i;
    }
    EXPECT_TRUE(keyboard_empty());
    // Two pushed for one taken, in the ring the limit left behind: it is as
    // large as the limit, and here it neither wraps nor grows (the paste
    // below does both).
    std::size_t pushed = 0;
    std::size_t taken = 0;
    for (int round = 0; round < 5000; ++round) {
        ASSERT_TRUE(keyboard_push(nth(pushed++)));
        ASSERT_TRUE(keyboard_push(nth(pushed++)));
        Keystroke key{};
        ASSERT_TRUE(keyboard_pop(key));
        ASSERT_EQ(key, nth(taken++));
    }
    for (Keystroke key{}; keyboard_pop(key);)
        ASSERT_EQ(key, nth(taken++));
    EXPECT_EQ(taken, pushed);
}

// Some typing, then a paste of a few hundred characters while the program
// is busy: the ring has wrapped when the paste makes it grow, and the grown
// ring keeps the order. Each round's paste is longer than the ring the
// round before left, so that it wraps and grows again. (ctest runs each
// test in a process of its own, where the ring starts at its first size.)
TEST_F(Console, APasteThatGrowsTheQueueAfterItWrappedKeepsItsOrder) {
    std::size_t pushed = 0;
    std::size_t taken = 0;
    for (std::size_t paste : {300U, 600U, 1200U, 2400U}) {
        SCOPED_TRACE(paste);
        for (int typed = 0; typed < 40; ++typed) {
            ASSERT_TRUE(keyboard_push(nth(pushed++)));
            Keystroke key{};
            ASSERT_TRUE(keyboard_pop(key));
            ASSERT_EQ(key, nth(taken++));
        }
        for (std::size_t i = 0; i < paste; ++i)
            ASSERT_TRUE(keyboard_push(nth(pushed++)));
        for (Keystroke key{}; keyboard_pop(key);)
            ASSERT_EQ(key, nth(taken++));
    }
    EXPECT_EQ(taken, pushed);
}

// Every write ends with the Break check: the characters typed into a field
// go out through console_write_glyphs, the rest through console_write.
TEST_F(Console, BreakAtAWriteEndsWithCaretCAndCode255) {
    struct BreakingWrite {
        const char* name;
        void (*write)();
        const char* shown;  // row 3 from column 1
    };
    // clang-format off
    const BreakingWrite writes[] = {
        {"console_write",        [] { console_write("hello"); },        "hello^C "},
        {"console_write_glyphs", [] { console_write_glyphs("hello"); }, "hello^C "},
        {"console_write_int",    [] { console_write_int(42, 4); },      "  42^C "},
    };
    // clang-format on
    for (const BreakingWrite& write : writes) {
        for (bool direct : {true, false}) {
            reset_pc();
            direct_video = direct;
            console_goto(1, 3);
            // A key waiting in the queue, there to show that the Break throws away typed input
            // too.
            keyboard_push({'x', 45});
            // Posted before the write starts, yet the whole text is expected ahead of the ^C,
            // because the check comes only at the end of the write.
            signals_post_break();
            EXPECT_EQ(exit_code_of(write.write), 255) << write.name;
            EXPECT_EQ(row_text(3, 1, static_cast<int>(std::strlen(write.shown))), write.shown)
                << write.name;
            // The ^C is followed by a new line, so the cursor leaves row 3 for the start of row 4.
            EXPECT_EQ(cursor_at(), (CellPosition{1, 4})) << write.name;
            EXPECT_TRUE(keyboard_empty()) << write.name;
        }
    }
}

// A keyboard feeder that has no key to give. With an empty queue its false makes console_read_key
// end as on a Break, though no signal was posted.
bool cut_short() {
    return false;
}

TEST_F(Console, BreakDuringAKeyWaitEndsWithCaretCAndCode255) {
    console_goto(10, 5);
    keyboard_set_feeder(cut_short);
    EXPECT_EQ(exit_code_of([] { console_read_key(); }), 255);
    EXPECT_EQ(row_text(5, 10, 3), "^C ");
    EXPECT_EQ(cursor_at(), (CellPosition{1, 6}));
}

// The read takes the extended key first and the Break acts before its 0 is returned, so the scan
// code 72 is still owed at that moment and 'q' is still queued.
TEST_F(Console, BreakRequestedBeforeAKeyReadActsAtItsEnd) {
    console_goto(1, 2);
    keyboard_push({0, 72});
    keyboard_push({'q', 16});
    signals_post_break();
    EXPECT_EQ(exit_code_of([] { console_read_key(); }), 255);
    EXPECT_TRUE(keyboard_empty());
    EXPECT_EQ(row_text(2, 1, 2), "^C");
    // The half-read extended key is gone with the rest of the keyboard.
    signals_clear_break();
    // Were the owed scan code kept, the next read would give 72 instead of this key.
    keyboard_push({'z', 44});
    EXPECT_EQ(console_read_key(), 'z');
}

// The program starts writing in the colours of the cell under the cursor,
// never blinking: its own text must not blink because the shell's did.
TEST_F(Console, StartUpTakesTheAttributeUnderTheCursorWithoutItsBlink) {
    // Only the top bit is dropped: 0x9E becomes 0x1E, and 0x4F, which does not blink, stays as it
    // is.
    struct StartCase {
        std::uint8_t under_cursor;
        std::uint8_t start_attribute;
    };
    // clang-format off
    const StartCase cases[] = {
        {0x9E, 0x1E},
        {0x80, 0x00},
        {0xFF, 0x7F},
        {0x4F, 0x4F},
    };
    // clang-format on
    for (const StartCase& c : cases) {
        reset_pc();
        // Turned off first, so that the check below shows console_init turning it on.
        direct_video = false;
        // These coordinates count from 0; the same cell is column 12, row 7 for cell_at. It must
        // keep its blink, since only the program's own attribute changes.
        video_put(11, 6, 'x', c.under_cursor);
        video_set_cursor(11, 6);
        console_init();
        EXPECT_EQ(current_attribute, c.start_attribute) << int{c.under_cursor};
        EXPECT_TRUE(direct_video);
        EXPECT_EQ(cell_at(12, 7), (VideoCell{'x', c.under_cursor}));
    }
}

// A code other than the 255 of a Break, to show that the caller's own value comes through.
TEST_F(Console, ProcessExitPassesTheCode) {
    EXPECT_EQ(exit_code_of([] { process_exit(99); }), 99);
}

}  // namespace
