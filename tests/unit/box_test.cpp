// Framed boxes: every style's characters in their places, the geometry at the
// small and large ends, calls outside the limits, and repeat_char.
#include "ui/box.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "screen_probe.h"
#include "tests/support/case_names.h"
#include "ui/console.h"

namespace {

using test_cases::PrintTo;

constexpr char BACKGROUND = '.';
constexpr std::uint8_t BOX_ATTR = 0x02;

void fill_background() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        video_fill(0, row, SCREEN_COLUMNS, BACKGROUND, ATTR_DEFAULT);
}

class Box : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_pc();
        fill_background();
        current_attribute = BOX_ATTR;
    }
    void TearDown() override { reset_pc(); }

    void expect_screen_unchanged() {
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            ASSERT_EQ(row_text(row), std::string(SCREEN_COLUMNS, BACKGROUND)) << "row " << row;
    }
};

// The characters of each style, positions 1 to 8: corners, edges, sides.
const std::vector<std::string> STYLE_BYTES = {
    "\x20\x20\x20\x20\x20\x20\x20\x20", "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9",
    "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC", "\xD5\xCD\xB8\xB3\xB3\xD4\xCD\xBE",
    "\xCC\xCD\xBB\xBA\xBA\xC8\xCD\xBC", "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",
    "\xDB\xDF\xDB\xDB\xDB\xDB\xDC\xDB", "\xDE\xDF\xDD\xDE\xDD\xDE\xDC\xDD",
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0", "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1",
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2",
};

TEST_F(Box, EveryStyleDrawsItsCharactersInPlace) {
    for (int style = 0; style < FRAME_STYLE_COUNT; ++style) {
        fill_background();
        ASSERT_EQ(FRAME_STYLES[style].view(), STYLE_BYTES[static_cast<std::size_t>(style)]);
        draw_box(5, 3, 10, 7, static_cast<FrameStyle>(style));
        auto c = [&](int position) {
            return static_cast<char>(STYLE_BYTES[static_cast<std::size_t>(style)]
                                                [static_cast<std::size_t>(position - 1)]);
        };
        std::string top = {c(1), c(2), c(2), c(2), c(3)};
        std::string side = {c(4), '.', '.', '.', c(5)};
        std::string bottom = {c(6), c(7), c(7), c(7), c(8)};
        EXPECT_EQ(row_text(3, 5, 6), top + ".") << "style " << style;
        for (int row = 4; row <= 6; ++row)
            EXPECT_EQ(row_text(row, 5, 6), side + ".") << "style " << style << " row " << row;
        EXPECT_EQ(row_text(7, 5, 6), bottom + ".") << "style " << style;
        EXPECT_EQ(row_text(2, 5, 6), "......");
        EXPECT_EQ(row_text(8, 5, 6), "......");
        EXPECT_EQ(cell_at(5, 3).attribute, BOX_ATTR);
        EXPECT_EQ(current_attribute, BOX_ATTR);
    }
}

// Style 1 with its bytes spelled as letters, so that a picture can be read.
std::string readable(const std::string& cells) {
    const std::map<char, char> names = {
        {'\xDA', 'r'}, {'\xC4', '-'}, {'\xBF', '7'}, {'\xB3', '|'}, {'\xC0', 'L'}, {'\xD9', 'J'},
    };
    std::string text;
    for (char ch : cells) {
        auto name = names.find(ch);
        text += name != names.end() ? name->second : ch;
    }
    return text;
}

struct GeometryCase {
    const char* name;
    std::int16_t x1, y1, x2, y2;
    std::vector<std::string> rows;  // rows 1..8, columns 1..8, style 1
};

// clang-format off
const std::vector<GeometryCase> GEOMETRY_CASES = {
    {"ordinary", 2, 2, 6, 5, {"........", ".r--7...", ".|..|...", ".|..|...", ".L--J...", "........"}},
    {"no_side_rows", 2, 2, 6, 3, {"........", ".r--7...", ".L--J...", "........"}},
    {"bottom_over_top", 2, 2, 6, 2, {"........", ".L--J...", "........"}},
    {"corners_only", 2, 2, 4, 5, {"........", ".r7.....", ".||.....", ".||.....", ".LJ....."}},
    {"one_column", 2, 2, 3, 5, {"........", ".7......", ".|......", ".|......", ".J......."}},
    {"top_left_corner_of_the_screen", 1, 1, 4, 3, {"r-7.....", "|.|.....", "L-J....."}},
};
// clang-format on

class BoxGeometry : public Box, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(BoxGeometry, Picture) {
    const GeometryCase& c = GetParam();
    draw_box(c.x1, c.y1, c.x2, c.y2, 1);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        int row = static_cast<int>(i) + 1;
        EXPECT_EQ(readable(row_text(row, 1, 8)), c.rows[i].substr(0, 8)) << "row " << row;
    }
    for (int row = static_cast<int>(c.rows.size()) + 1; row <= SCREEN_ROWS; ++row)
        EXPECT_EQ(row_text(row), std::string(SCREEN_COLUMNS, BACKGROUND)) << "row " << row;
    // The bottom line is the last write; the cursor stays after it.
    EXPECT_EQ(cursor_at(), (CellPosition{c.x2, c.y2}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxGeometry, ::testing::ValuesIn(GEOMETRY_CASES), CaseName());

TEST_F(Box, OneColumnBoxShowsTheRightSideOverTheLeft) {
    draw_box(2, 2, 3, 5, 7);
    EXPECT_EQ(cell_at(2, 3).character, 0xDD);
    EXPECT_EQ(cell_at(2, 4).character, 0xDD);
}

TEST_F(Box, StyleZeroIsAllBlanks) {
    draw_box(3, 3, 8, 6, 0);
    EXPECT_EQ(row_text(3, 1, 9), "..     ..");
    EXPECT_EQ(row_text(4, 1, 9), ".. ... ..");
    EXPECT_EQ(row_text(6, 1, 9), "..     ..");
}

// A row of a frame: its first character, count times the fill, its last.
// Built in place rather than as "x" + std::string(...), which GCC 12 at -O2
// wrongly reports as an overlapping copy (-Wrestrict).
std::string frame_row(char first, char fill, int count, char last) {
    std::string row(static_cast<std::size_t>(count) + 2, fill);
    row.front() = first;
    row.back() = last;
    return row;
}

TEST_F(Box, TheEditingScreenFrameAndTheLargestBoxes) {
    draw_box(1, 2, 79, 24, 3);
    EXPECT_EQ(row_text(2), frame_row('\xD5', '\xCD', 76, '\xB8') + "..");
    for (int row = 3; row <= 23; ++row)
        EXPECT_EQ(row_text(row), frame_row('\xB3', '.', 76, '\xB3') + "..") << "row " << row;
    EXPECT_EQ(row_text(24), frame_row('\xD4', '\xCD', 76, '\xBE') + "..");
    EXPECT_EQ(row_text(1), std::string(80, '.'));
    EXPECT_EQ(row_text(25), std::string(80, '.'));

    // The whole screen but the last column: 23 side rows, no scroll.
    fill_background();
    draw_box(1, 1, 80, 25, 2);
    EXPECT_EQ(row_text(1), frame_row('\xC9', '\xCD', 77, '\xBB') + ".");
    EXPECT_EQ(row_text(24, 79, 2), "\xBA.");
    EXPECT_EQ(row_text(25), frame_row('\xC8', '\xCD', 77, '\xBC') + ".");
}

// A side steps down its column by itself, one row a character, and leaves
// the cursor below its last character.
TEST_F(Box, SideStacksDownItsColumn) {
    for (int rows : {0, 1, 2, 20, 24}) {
        fill_background();
        console_goto(10, 1);
        console_write(box_side(0xB3, rows));
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            std::string expected(SCREEN_COLUMNS, BACKGROUND);
            if (row <= rows) expected[9] = '\xB3';
            ASSERT_EQ(row_text(row), expected) << rows << " rows, row " << row;
        }
        EXPECT_EQ(cursor_at(), (CellPosition{10, rows + 1})) << rows << " rows";
    }
    fill_background();
    console_goto(10, 1);
    console_write(box_side(0xB3, -3));
    expect_screen_unchanged();
}

// The longest side has 26 rows, one more than the screen: from the top row
// its last line feed scrolls the screen twice. A longer one is cut to that.
TEST_F(Box, SideOfTwentySixRowsAndLongerOnes) {
    for (int rows : {BOX_MAX_SIDE_ROWS, BOX_MAX_SIDE_ROWS + 1, 40}) {
        fill_background();
        console_goto(10, 1);
        console_write(box_side(0xB3, rows));
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            std::string expected(SCREEN_COLUMNS, row <= 23 ? BACKGROUND : ' ');
            if (row <= 24) expected[9] = '\xB3';
            ASSERT_EQ(row_text(row), expected) << rows << " rows, row " << row;
        }
        EXPECT_EQ(cursor_at(), (CellPosition{10, 25})) << rows << " rows";
    }
    // Such a box is taller than the screen: drawing it would scroll.
    fill_background();
    draw_box(1, 1, 10, 28, 1);
    expect_screen_unchanged();
}

TEST_F(Box, CallsOutsideTheLimitsDrawNothing) {
    struct Call {
        const char* name;
        std::int16_t x1, y1, x2, y2;
        FrameStyle style;
    };
    const std::vector<Call> calls = {
        {"style -1", 2, 2, 10, 10, -1},
        {"style 11", 2, 2, 10, 10, 11},
        {"width 0", 5, 2, 5, 10, 1},
        {"width negative", 10, 2, 5, 10, 1},
        {"width 81", -1, 2, 80, 10, 1},
        {"y2 above y1", 2, 10, 10, 9, 1},
        {"27 side rows", 2, 1, 10, 29, 1},
        {"right side in column 80", 70, 2, 81, 10, 1},
        {"left of the screen", 0, 2, 10, 10, 1},
        {"above the screen", 2, 0, 10, 10, 1},
        {"below the screen", 2, 20, 10, 26, 1},
    };
    console_goto(40, 12);
    for (const Call& call : calls) {
        draw_box(call.x1, call.y1, call.x2, call.y2, call.style);
        expect_screen_unchanged();
        EXPECT_EQ(cursor_at(), (CellPosition{40, 12})) << call.name;
    }
}

TEST_F(Box, RepeatChar) {
    EXPECT_EQ(repeat_char('x', 0).length(), 0);
    EXPECT_EQ(repeat_char(176, 255).view(), std::string(255, '\xB0'));
    EXPECT_EQ(repeat_char(0, 3).view(), std::string(3, '\0'));
    expect_screen_unchanged();
}

}  // namespace
