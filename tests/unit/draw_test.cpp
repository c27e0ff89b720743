// The screen painter against a terminal described by hand: the pen for each
// kind of attribute, the view that follows the cursor, the cheapest cursor
// motion, and the bytes of a refresh.
#include "platform/terminal/draw.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include "platform/terminal/cursor_motion.h"
#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "tests/support/pty_harness.h"

namespace {

// An ANSI terminal with automatic margins that wrap late (xenl), like xterm.
TerminalCaps ansi_terminal() {
    TerminalCaps caps;
    caps.cup = "\x1b[%i%p1%d;%p2%dH";
    caps.hpa = "\x1b[%i%p1%dG";
    caps.cuf = "\x1b[%p1%dC";
    caps.cub = "\x1b[%p1%dD";
    caps.cud = "\x1b[%p1%dB";
    caps.cuu = "\x1b[%p1%dA";
    caps.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    caps.setab = "\x1b[4%p1%dm";
    caps.ich = "\x1b[%p1%d@";
    caps.clear = "\x1b[H\x1b[2J";
    caps.home = "\x1b[H";
    caps.cr = "\r";
    caps.cuf1 = "\x1b[C";
    caps.cub1 = "\b";
    caps.cud1 = "\n";
    caps.cuu1 = "\x1b[A";
    caps.sgr0 = "\x1b[m";
    caps.bold = "\x1b[1m";
    caps.blink = "\x1b[5m";
    caps.rev = "\x1b[7m";
    caps.smacs = "\x0e";
    caps.rmacs = "\x0f";
    caps.acsc = "qqxxlljjkkmm";
    caps.am = true;
    caps.xenl = true;
    caps.msgr = true;
    caps.bce = true;
    caps.colors = 16;
    return caps;
}

TEST(TerminalPaint, PenShowsTheAttributeInEachColourMode) {
    TerminalCaps caps = ansi_terminal();
    struct Case {
        std::uint8_t attribute;
        PaintColour colour;
        TerminalPen pen;
    };
    const Case cases[] = {
        // PC blue is ANSI 4, PC red ANSI 1, PC brown ANSI 3, PC cyan ANSI 6.
        {0x07, PaintColour::colours16, {7, 0, false, false, false}},
        {0x1F, PaintColour::colours16, {15, 4, false, false, false}},
        {0x4E, PaintColour::colours16, {11, 1, false, false, false}},
        {0xB6, PaintColour::colours16, {3, 6, false, true, false}},
        {0x4F, PaintColour::colours8, {7, 1, true, false, false}},
        {0x09, PaintColour::colours8, {4, 0, true, false, false}},
        {0x07, PaintColour::monochrome, {-1, -1, false, false, false}},
        {0x0F, PaintColour::monochrome, {-1, -1, true, false, false}},
        {0x70, PaintColour::monochrome, {-1, -1, false, false, true}},
        {0xF0, PaintColour::monochrome, {-1, -1, false, true, true}},
        {0x78, PaintColour::monochrome, {-1, -1, true, false, true}},
        {0x1F, PaintColour::monochrome, {-1, -1, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pen_for(c.attribute, c.colour, caps), c.pen)
            << std::hex << int{c.attribute} << " in mode " << int(c.colour);

    // What the terminal cannot do is left out.
    caps.blink.clear();
    caps.bold.clear();
    EXPECT_EQ(pen_for(0xCF, PaintColour::colours8, caps), (TerminalPen{7, 1, false, false, false}));
}

TEST(TerminalPaint, ColourModeFollowsTheTerminalAndTheVideoMode) {
    TerminalCaps caps = ansi_terminal();
    EXPECT_EQ(pen_colour_for(caps, VIDEO_MODE_COLOUR), PaintColour::colours16);
    EXPECT_EQ(pen_colour_for(caps, VIDEO_MODE_MONO), PaintColour::monochrome);
    caps.colors = 8;
    EXPECT_EQ(pen_colour_for(caps, VIDEO_MODE_COLOUR), PaintColour::colours8);
    caps.colors = 256;
    caps.setaf.clear();
    EXPECT_EQ(pen_colour_for(caps, VIDEO_MODE_COLOUR), PaintColour::monochrome);
}

TEST(TerminalPaint, PenChangesSendOnlyWhatDiffers) {
    TerminalCaps caps = ansi_terminal();
    TerminalState state;
    // Unknown: reset first.
    EXPECT_EQ(pen_change(caps, state, {7, 0, false, false, false}), "\x1b[m\x1b[37m\x1b[40m");
    EXPECT_EQ(pen_change(caps, state, {7, 0, false, false, false}), "");
    EXPECT_EQ(pen_change(caps, state, {15, 0, false, false, false}), "\x1b[97m");
    EXPECT_EQ(pen_change(caps, state, {15, 0, true, false, false}), "\x1b[1m");
    // Attributes only go off all together.
    EXPECT_EQ(pen_change(caps, state, {15, 1, false, false, false}), "\x1b[m\x1b[97m\x1b[41m");
}

TEST(TerminalPaint, ViewShowsTheTopWhereTheCursorFitsElseMovesAsLittleAsItMust) {
    struct Case {
        int origin, view, screen, cursor, expected;
    };
    const Case cases[] = {
        {0, 24, 25, 0, 0},    {0, 24, 25, 23, 0}, {0, 24, 25, 24, 1},  {1, 24, 25, 5, 0},
        {1, 24, 25, 0, 0},    {0, 25, 25, 24, 0}, {0, 10, 25, 24, 15}, {15, 10, 25, 12, 12},
        {15, 10, 25, 22, 15}, {30, 24, 25, 3, 0}, {30, 20, 25, 22, 5},  // after the terminal grew
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw_follow(c.origin, c.view, c.screen, c.cursor), c.expected)
            << c.origin << " " << c.view << " " << c.cursor;
}

TEST(TerminalPaint, CursorMotionIsTheCheapestThereIs) {
    TerminalCaps caps = ansi_terminal();
    struct Case {
        CursorKnown known;
        int from_row, from_column, row, column;
        const char* expected;
    };
    const Case cases[] = {
        {CursorKnown::exactly, 5, 10, 5, 10, ""},
        {CursorKnown::exactly, 5, 10, 5, 11, "\x1b[C"},
        {CursorKnown::exactly, 5, 10, 5, 9, "\b"},
        {CursorKnown::exactly, 5, 10, 5, 40, "\x1b[30C"},
        {CursorKnown::exactly, 5, 10, 6, 10, "\n"},
        {CursorKnown::exactly, 5, 10, 6, 0, "\r\n"},
        {CursorKnown::exactly, 5, 10, 20, 60, "\x1b[21;61H"},
        {CursorKnown::exactly, 5, 10, 0, 0, "\x1b[H"},
        // From the last column only cr and hpa are safe.
        {CursorKnown::row_only, 5, 79, 6, 0, "\r\n"},
        {CursorKnown::row_only, 5, 79, 5, 0, "\r"},
        {CursorKnown::row_only, 5, 79, 5, 2, "\x1b[3G"},
        {CursorKnown::nothing, 5, 10, 5, 11, "\x1b[6;12H"},
    };
    for (const Case& c : cases) {
        TerminalState state;
        state.known = c.known;
        state.row = c.from_row;
        state.column = c.from_column;
        state.pen_known = true;
        EXPECT_EQ(cursor_move(caps, state, c.row, c.column), c.expected)
            << c.from_row << "," << c.from_column << " to " << c.row << "," << c.column;
        EXPECT_EQ(state.known, CursorKnown::exactly);
        EXPECT_EQ(state.row, c.row);
        EXPECT_EQ(state.column, c.column);
    }
}

// From a cursor not known (after a scroll region was set, say), vpa puts
// the row: with cr, the first column costs less than cup's two numbers.
TEST(TerminalPaint, CursorMotionFromNowhereWeighsVpa) {
    TerminalCaps caps = ansi_terminal();
    caps.vpa = "\x1b[%i%p1%dd";
    struct Case {
        int row, column;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {20, 0,  "\r\x1b[21d"},
        {2,  0,  "\r\x1b[3d"},
        {2,  1,  "\x1b[3;2H"},
        {5,  40, "\x1b[6;41H"},
        {0,  0,  "\x1b[H"},
    };
    // clang-format on
    for (const Case& c : cases) {
        TerminalState state;
        state.pen_known = true;
        EXPECT_EQ(cursor_move(caps, state, c.row, c.column), c.expected)
            << c.row << "," << c.column;
        EXPECT_EQ(state.known, CursorKnown::exactly);
    }
}

TEST(TerminalPaint, MotionOnATerminalThatGarblesItTurnsAttributesOffFirst) {
    TerminalCaps caps = ansi_terminal();
    caps.msgr = false;
    TerminalState state;
    state.known = CursorKnown::exactly;
    state.row = 3;
    state.column = 3;
    state.pen = {7, 0, false, false, true};
    state.pen_known = true;
    EXPECT_EQ(cursor_move(caps, state, 0, 0), "\x1b[m\x1b[H");
    EXPECT_FALSE(state.pen.reverse);
}

// A painter on the ANSI terminal, 80x25, with everything on it known to be
// blank light grey on black, the cursor at the top-left corner.
struct PaintFixture : testing::Test {
    TerminalCaps caps = ansi_terminal();
    GlyphTable glyphs = glyph_table(caps, GlyphSet::utf8);
    Painter painter;
    VideoMemory memory{};
    std::string out;

    void SetUp() override {
        painter.caps = &caps;
        painter.glyphs = &glyphs;
        painter.colour = PaintColour::colours16;
        painter.margins_off = true;
        for (auto& row : memory.cells)
            for (auto& cell : row)
                cell = {CHAR_BLANK, ATTR_DEFAULT};
        draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, out);
        paint();
    }
    std::string paint() {
        out.clear();
        draw_follow_cursor(painter, memory);
        draw_update(painter, memory, out);
        return out;
    }
    void put(int row, int column, std::uint8_t character, std::uint8_t attribute = ATTR_DEFAULT) {
        memory.cells[row][column] = {character, attribute};
    }
};

TEST_F(PaintFixture, AClearedScreenNeedsNoBlanks) {
    std::string cleared;
    draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, cleared);
    EXPECT_EQ(cleared, "\x1b[m\x1b[40m\x0f\x1b[H\x1b[2J");
    EXPECT_EQ(paint(), "");
}

TEST_F(PaintFixture, TypingAtTheCursorSendsJustTheGlyph) {
    memory.cursor_row = 4;
    memory.cursor_column = 10;
    paint();
    put(4, 10, 'a');
    memory.cursor_column = 11;
    EXPECT_EQ(paint(), "\x1b[37ma");  // the first one sets the foreground
    put(4, 11, 'b');
    memory.cursor_column = 12;
    EXPECT_EQ(paint(), "b");
    put(4, 12, 0x82);  // é
    memory.cursor_column = 13;
    EXPECT_EQ(paint(), "\xc3\xa9");
    EXPECT_EQ(paint(), "");
}

TEST_F(PaintFixture, ResendingAFewUnchangedCellsBeatsAMotion) {
    memory.cursor_row = 2;
    for (int column = 0; column < 10; ++column)
        put(2, column, 'a');
    paint();
    memory.cursor_column = 0;
    paint();
    put(2, 1, 'b');
    put(2, 3, 'c');
    memory.cursor_column = 4;
    // Re-sending the 'a' at column 2 is cheaper than stepping over it, and so
    // is the 'a' under the cursor.
    EXPECT_EQ(paint(), "abac");
    // Far apart, a motion is cheaper.
    put(2, 40, 'd');
    memory.cursor_column = 41;
    EXPECT_EQ(paint(), "\x1b[36Cd");
}

TEST_F(PaintFixture, BlanksKeepTheForegroundTheyDoNotShow) {
    memory.cursor_row = 1;
    put(1, 0, 'A', 0x1E);
    put(1, 1, ' ', 0x17);
    put(1, 2, 'B', 0x1E);
    memory.cursor_column = 3;
    EXPECT_EQ(paint(), "\n\x1b[93m\x1b[44mA B");
    // A blank in another foreground looks the same: nothing to send.
    put(1, 1, ' ', 0x1A);
    EXPECT_EQ(paint(), "");
}

TEST_F(PaintFixture, ControlBytesInVideoMemoryGoOutAsGlyphs) {
    memory.cursor_row = 3;
    const std::uint8_t controls[] = {7, 8, 10, 13, 27, 127, 155, 9};
    for (int i = 0; i < 8; ++i)
        put(3, i, controls[i]);
    memory.cursor_column = 8;
    std::string sent = paint();
    std::string expected = "\n\n\n\x1b[37m";
    for (std::uint8_t control : controls)
        expected += cp437_glyph_utf8(control);
    EXPECT_EQ(sent, expected);
}

TEST_F(PaintFixture, EveryGlyphOfTheTableIsHarmless) {
    for (GlyphSet set : {GlyphSet::utf8, GlyphSet::line_drawing, GlyphSet::ascii}) {
        GlyphTable table = glyph_table(caps, set);
        for (int value = 0; value < 256; ++value) {
            const std::string& bytes = table[static_cast<std::size_t>(value)].bytes;
            ASSERT_FALSE(bytes.empty()) << value;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                auto byte = static_cast<unsigned char>(bytes[i]);
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << value;
                // No C1 control encoded in UTF-8 either.
                if (byte == 0xC2 && i + 1 < bytes.size()) {
                    EXPECT_GT(static_cast<unsigned char>(bytes[i + 1]), 0x9F) << value;
                }
            }
        }
    }
    GlyphTable lines = glyph_table(caps, GlyphSet::line_drawing);
    EXPECT_TRUE(lines[196].alternate);  // ─ is the VT100 'q'
    EXPECT_EQ(lines[196].bytes, "q");
    EXPECT_FALSE(lines['A'].alternate);
    EXPECT_EQ(lines['A'].bytes, "A");
}

TEST_F(PaintFixture, LineDrawingGoesInAndOutOfTheAlternateSet) {
    glyphs = glyph_table(caps, GlyphSet::line_drawing);
    memory.cursor_row = 0;
    put(0, 0, 196);
    put(0, 1, 196);
    put(0, 2, 'x');
    memory.cursor_column = 3;
    EXPECT_EQ(paint(), "\x1b[37m\x0eqq\x0fx");
}

TEST_F(PaintFixture, TheBottomRightCellNeverScrolls) {
    memory.cursor_row = 0;
    // Margins off: written as it is, and the cursor is then not trusted.
    put(24, 79, 'z');
    EXPECT_EQ(paint(), "\x1b[25;80H\x1b[37mz\x1b[H");

    // A terminal that wraps at once: written one to the left and pushed into
    // the corner by inserting its neighbour in front of it.
    caps.xenl = false;
    painter.margins_off = false;
    put(24, 78, 'y');
    put(24, 79, 'w');
    EXPECT_EQ(paint(), "\x1b[25;79Hy\bw\b\x1b[1@y\x1b[H");
    // Nothing to insert with: the corner stays as it is.
    caps.ich.clear();
    put(24, 79, 'v');
    EXPECT_EQ(paint(), "");
}

// Runs of cells alike: rep repeats a glyph of one byte, ech and el erase
// blanks in the current background, each where it is cheaper than the cells
// themselves and never past the terminal's last column; without the
// capability (or bce for erasing) the cells go out one by one. The cursor
// starts at the run and is taken back there.
TEST_F(PaintFixture, RunsOfLikeCellsGoOutInTheirCheapestForm) {
    const std::string rep = "%p1%c\x1b[%p2%{1}%-%db";
    struct Case {
        const char* label;
        std::string rep, ech, el;
        bool bce;
        int row, column, count;
        std::uint8_t character, attribute;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {"fill repeated",             rep, "\x1b[%p1%dX", "\x1b[K", true,  2, 5,  10, '_', 0x07, "\x1b[37m_\x1b[9b\x1b[6G"},
        {"a glyph of three bytes",    rep, "",             "",        true,  2, 5,  4,  196, 0x02, "\x1b[32m\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\b\b\b\b"},
        {"too short to repeat",       rep, "",             "",        true,  2, 5,  3,  '_', 0x07, "\x1b[37m___\b\b\b"},
        {"no rep",                    "",  "\x1b[%p1%dX", "\x1b[K", true,  2, 5,  6,  '_', 0x07, "\x1b[37m______\x1b[6D"},
        {"short of the last column",  rep, "",             "",        true,  2, 70, 10, '_', 0x07, "\x1b[37m_\x1b[8b_\x1b[71G"},
        {"blanks repeated",           rep, "\x1b[%p1%dX", "",        true,  2, 5,  20, ' ', 0x17, "\x1b[44m \x1b[19b\x1b[6G"},
        {"blanks erased",             "",  "\x1b[%p1%dX", "",        true,  2, 5,  20, ' ', 0x17, "\x1b[44m\x1b[20X"},
        {"few blanks: not erased",    "",  "\x1b[%p1%dX", "",        true,  2, 5,  4,  ' ', 0x17, "\x1b[44m    \b\b\b\b"},
        {"blanks to the line's end",  rep, "\x1b[%p1%dX", "\x1b[K", true,  2, 60, 20, ' ', 0x17, "\x1b[44m\x1b[K"},
        {"no bce: no erasing",        "",  "\x1b[%p1%dX", "\x1b[K", false, 2, 72, 8,  ' ', 0x17, "\x1b[44m        \x1b[73G"},
        {"no-break spaces: no erase", "",  "\x1b[%p1%dX", "\x1b[K", true,  2, 72, 8,  255, 0x17, "\x1b[44m\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\x1b[73G"},
        {"rep of another form",       "\x1b[%p1%d;%p2%db", "", "",   true,  2, 5,  10, '_', 0x07, "\x1b[37m\x1b[95;10b\x1b[6G"},
    };
    // clang-format on
    for (const Case& c : cases) {
        caps = ansi_terminal();
        caps.rep = c.rep;
        caps.ech = c.ech;
        caps.el = c.el;
        caps.bce = c.bce;
        SetUp();
        memory.cursor_row = c.row;
        memory.cursor_column = c.column;
        paint();
        for (int k = 0; k < c.count; ++k)
            put(c.row, c.column + k, c.character, c.attribute);
        EXPECT_EQ(paint(), c.expected) << c.label;
        // What was painted is known to be there: nothing more to send, and
        // a cell of the run put back as it was before is sent again.
        EXPECT_EQ(paint(), "") << c.label;
        put(c.row, c.column + c.count - 1, CHAR_BLANK, ATTR_DEFAULT);
        EXPECT_NE(paint(), "") << c.label;
    }

    // A line-drawing character is one byte, repeated in the alternate set.
    caps = ansi_terminal();
    caps.rep = rep;
    SetUp();
    glyphs = glyph_table(caps, GlyphSet::line_drawing);
    memory.cursor_row = 2;
    memory.cursor_column = 60;
    paint();
    for (int k = 0; k < 10; ++k)
        put(2, 60 + k, 196, 0x02);
    EXPECT_EQ(paint(), "\x1b[32m\x0eq\x1b[9b\x1b[10D");

    // On a monochrome screen, with no bce: blanks without colour are erased
    // (to the terminal's own background, which is theirs); reverse ones are
    // not, as terminals differ in whether an erase keeps reverse video.
    caps = ansi_terminal();
    caps.ech = "\x1b[%p1%dX";
    caps.el = "\x1b[K";
    caps.bce = false;
    SetUp();
    painter.colour = PaintColour::monochrome;
    draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, out);
    memory.cursor_row = 2;
    memory.cursor_column = 60;
    paint();
    for (int column = 60; column < SCREEN_COLUMNS; ++column)
        put(2, column, ' ', 0x70);
    EXPECT_EQ(paint(), "\x1b[7m" + std::string(20, ' ') + "\x1b[61G");
    for (int column = 60; column < SCREEN_COLUMNS; ++column)
        put(2, column, ' ', ATTR_DEFAULT);
    EXPECT_EQ(paint(), "\x1b[m\x1b[K");

    // A terminal wider than the PC screen: an el would colour the cells
    // beside it.
    caps = ansi_terminal();
    caps.ech = "\x1b[%p1%dX";
    caps.el = "\x1b[K";
    SetUp();
    draw_clear(painter, SCREEN_ROWS, 100, out);
    paint();  // the cursor back at row 2, column 60
    for (int column = 60; column < SCREEN_COLUMNS; ++column)
        put(2, column, ' ', 0x17);
    EXPECT_EQ(paint(), "\x1b[44m\x1b[20X");
}

// A terminal that would scroll after its bottom-right cell: blanks up to
// the corner are erased there, with no scroll and no insert; a repeat stops
// short of it and the corner has its insert.
TEST_F(PaintFixture, RunsIntoTheBottomRightCellNeverScroll) {
    caps.xenl = false;
    caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
    caps.el = "\x1b[K";
    painter.margins_off = false;
    SetUp();
    painter.margins_off = false;
    for (int column = 60; column < SCREEN_COLUMNS; ++column)
        put(24, column, ' ', 0x17);
    EXPECT_EQ(paint(), "\x1b[25;61H\x1b[44m\x1b[K\x1b[H");
    for (int column = 60; column < SCREEN_COLUMNS; ++column)
        put(24, column, '_', 0x17);
    EXPECT_EQ(paint(), "\x1b[25;61H\x1b[37m_\x1b[18b\b_\b\x1b[1@_\x1b[H");
}

// Colours that alternate along rows, on a terminal of 8 colours where bright
// is bold and only sgr0 takes bold off: over a few rows the cells go out row
// by row; over many, pen by pen when that is shorter, the pen changed once
// for each pen instead of twice on every row. With 16 colours, row by row.
TEST_F(PaintFixture, ARedrawOfManyRowsGoesPenByPenWhenThatIsShorter) {
    auto start = [&](PaintColour colour) {
        for (auto& row : memory.cells)
            for (auto& cell : row)
                cell = {CHAR_BLANK, ATTR_DEFAULT};
        memory.cursor_row = 0;
        memory.cursor_column = 0;
        SetUp();
        painter.colour = colour;
        draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, out);
        paint();
    };
    auto put_rows = [&](int rows) {
        for (int row = 2; row < 2 + rows; ++row) {
            std::fill_n(&memory.cells[row][1], 4, VideoCell{'a', 0x0F});
            put(row, 10, 'b', ATTR_DEFAULT);
        }
    };
    const std::string row = "\x1b[1m\x1b[37maaaa\x1b[5C\x1b[m\x1b[37m\x1b[40mb";
    const std::string next_row = "\x1b[2G\n\x1b[1maaaa\x1b[5C\x1b[m\x1b[37m\x1b[40mb";
    auto repeated = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    start(PaintColour::colours8);
    put_rows(3);
    EXPECT_EQ(paint(), "\x1b[C\n\n" + row + repeated(next_row, 2) + "\x1b[H");
    // 14 rows: 442 bytes row by row, 186 pen by pen. The grey pass goes
    // first: from the pen the clear left, bold is put on and never taken off.
    start(PaintColour::colours8);
    put_rows(14);
    EXPECT_EQ(paint(), "\x1b[3;11H\x1b[37mb" + repeated("\b\nb", 13) + "\x1b[3;2H\x1b[1maaaa" +
                           repeated("\b\b\b\b\naaaa", 13) + "\x1b[H");
    // What the terminal shows is known either way.
    EXPECT_EQ(paint(), "");
    // Grey on red as well: both grey passes go before bold is put on, which
    // then stays on to the end; no sgr0 at all.
    start(PaintColour::colours8);
    put_rows(14);
    for (int r = 2; r < 16; ++r)
        put(r, 20, 'c', 0x47);
    std::string three_pens = paint();
    EXPECT_EQ(three_pens.find("\x1b[m"), std::string::npos) << three_pens;
    EXPECT_EQ(paint(), "");
    start(PaintColour::colours16);
    put_rows(20);
    std::string by_rows = paint();
    EXPECT_EQ(by_rows.find("\x1b[3;11H"), std::string::npos) << by_rows;
}

// A paint passes over the rows that are as the last one left them; a reset
// (the terminal cleared, resized or its type changed) must forget that, and
// the motions and colours it formatted for the terminal.
TEST_F(PaintFixture, OnlyChangedRowsAreSentAndAResetForgetsWhatWasSent) {
    put(5, 3, 'a');
    memory.cursor_row = 5;
    memory.cursor_column = 4;
    EXPECT_EQ(paint(), "\x1b[6;4H\x1b[37ma");
    EXPECT_EQ(paint(), "");
    put(5, 3, 'b');
    EXPECT_EQ(paint(), "\bb");

    caps.cup = "\x1b[%i%p1%d;%p2%df";
    std::string cleared;
    draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, cleared);
    EXPECT_EQ(paint(), "\x1b[6;4f\x1b[37mb");
}

TEST_F(PaintFixture, ASmallTerminalShowsThePartWithTheCursor) {
    draw_clear(painter, 24, SCREEN_COLUMNS, out);
    paint();
    put(24, 0, 'L');
    memory.cursor_row = 24;
    paint();
    EXPECT_EQ(painter.top, 1);
    // Row 24 of the PC is the terminal's last row, 23.
    EXPECT_EQ(painter.shown[23][0].cell.character, 'L');
    EXPECT_EQ(painter.state.row, 23);
}

}  // namespace

// Rows of the picture that the terminal shows a few rows away: the terminal
// moves them, inside a region of the moved rows alone, and only what came in
// is painted.
TEST_F(PaintFixture, MovedRowsAreScrolledInARegionOfTheirOwn) {
    // A title, seven prompts of three rows each (rows 2..22), a footer.
    auto fill = [&](int first_prompt) {
        for (int column = 0; column < 10; ++column) {
            put(0, column, 'T');
            put(24, column, 'F');
        }
        // Neighbouring prompts share no text.
        for (int row = 2; row <= 22; ++row) {
            int line = (first_prompt + (row - 2) / 3) * 3 + (row - 2) % 3;
            for (int column = 0; column < 40; ++column)
                put(row, column, static_cast<std::uint8_t>('a' + (line * 7 + column) % 26));
        }
    };
    struct Case {
        const char* label;
        const char* csr;
        const char* indn;
        const char* rin;
        const char* ind;
        const char* ri;
        const char* dl;
        const char* il;
        int from_prompt;  // the screen moves from this first prompt to the next one
        int to_prompt;
        const char* scroll;  // what must begin the paint; empty: no scroll
    };
    // clang-format off
    const Case cases[] = {
        {"on by one prompt",       "\x1b[%i%p1%d;%p2%dr", "\x1b[%p1%dS", "\x1b[%p1%dT", "\n", "\x1bM", "",            "",            1, 2, "\x1b[3;23r\x1b[23;1H\n\n\n\x1b[1;25r"},
        {"back by one prompt",     "\x1b[%i%p1%d;%p2%dr", "\x1b[%p1%dS", "\x1b[%p1%dT", "\n", "\x1bM", "",            "",            2, 1, "\x1b[3;23r\x1b[3;1H\x1b[3T\x1b[1;25r"},
        {"without ind: indn",      "\x1b[%i%p1%d;%p2%dr", "\x1b[%p1%dS", "\x1b[%p1%dT", "",   "\x1bM", "",            "",            1, 2, "\x1b[3;23r\x1b[23;1H\x1b[3S\x1b[1;25r"},
        {"no region: painted",     "",                    "",            "",            "\n", "\x1bM", "",            "",            1, 2, ""},
        // dl and il leave the cursor on their row: the rows that came in are
        // painted from there without a motion.
        {"no region: dl, il on",   "",                    "",            "",            "\n", "\x1bM", "\x1b[%p1%dM", "\x1b[%p1%dL", 1, 2, "\x1b[3;1H\x1b[3M\x1b[18B\x1b[3Lm"},
        {"no region: dl, il back", "",                    "",            "",            "\n", "\x1bM", "\x1b[%p1%dM", "\x1b[%p1%dL", 2, 1, "\x1b[21;1H\x1b[3M\x1b[18A\x1b[3Lv"},
    };
    // clang-format on
    for (const Case& c : cases) {
        caps = ansi_terminal();
        caps.csr = c.csr;
        caps.indn = c.indn;
        caps.rin = c.rin;
        caps.ind = c.ind;
        caps.ri = c.ri;
        caps.dl = c.dl;
        caps.il = c.il;
        SetUp();
        fill(c.from_prompt);
        paint();
        fill(c.to_prompt);
        std::string bytes = paint();
        if (*c.scroll == '\0') {
            // Every moved row painted again.
            EXPECT_GT(bytes.size(), 500U) << c.label;
        } else {
            EXPECT_EQ(bytes.substr(0, std::string(c.scroll).size()), c.scroll) << c.label;
            // Three rows of 40 cells come in; the others are moved, not painted.
            EXPECT_LT(bytes.size(), 300U) << c.label;
        }
        // The terminal's picture is what the painter believes: nothing more.
        EXPECT_EQ(paint(), "") << c.label;
    }

    // A terminal that garbles a motion made with attributes on (no msgr)
    // garbles a scroll too: they go off first.
    caps = ansi_terminal();
    caps.msgr = false;
    caps.csr = "\x1b[%i%p1%d;%p2%dr";
    caps.ind = "\n";
    SetUp();
    fill(1);
    paint();
    painter.state.pen.bold = true;
    fill(2);
    const std::string scroll = "\x1b[m\x1b[3;23r\x1b[23;1H\n\n\n\x1b[1;25r";
    EXPECT_EQ(paint().substr(0, scroll.size()), scroll);
}

// Where the rest of the screen becomes blank in a background the terminal
// erases in, one ed (or the clear, from the top) erases it; a terminal that
// erases in its own colour gets the blanks painted.
TEST_F(PaintFixture, ABlankRestOfTheScreenIsErasedAtOnce) {
    struct Case {
        const char* label;
        const char* ed;
        bool bce;
        int kept_rows;             // rows of text above the blank rest
        const char* expected_end;  // how the paint's erase ends; empty: no erase
    };
    // clang-format off
    const Case cases[] = {
        {"ed below the text",        "\x1b[J", true,  2, "\x1b[J"},
        {"clear when all is blank",  "",       true,  0, "\x1b[H\x1b[2J"},
        {"no bce: painted",          "\x1b[J", false, 2, ""},
        {"no ed, text on top",       "",       true,  2, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        caps = ansi_terminal();
        caps.ed = c.ed;
        caps.bce = c.bce;
        SetUp();
        for (int row = 0; row < SCREEN_ROWS; ++row)
            for (int column = 0; column < 60; ++column)
                put(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26), 0x1F);
        paint();
        for (int row = 0; row < SCREEN_ROWS; ++row)
            for (int column = 0; column < SCREEN_COLUMNS; ++column)
                put(row, column, row < c.kept_rows ? 'x' : CHAR_BLANK, ATTR_DEFAULT);
        memory.cursor_row = 0;
        memory.cursor_column = 0;
        std::string bytes = paint();
        if (*c.expected_end != '\0') {
            EXPECT_NE(bytes.find(c.expected_end), std::string::npos) << c.label;
            EXPECT_LT(bytes.size(), 220U) << c.label;
        } else {
            EXPECT_EQ(bytes.find("\x1b[J"), std::string::npos) << c.label;
            EXPECT_GT(bytes.size(), 1000U) << c.label;
        }
        EXPECT_EQ(paint(), "") << c.label;
    }
}

namespace {

// The bytes of paints as a terminal shows them: libvterm, which erases in
// the current background as the fixture's terminal says it does (bce).
class ReplayedTerminal {
  public:
    ReplayedTerminal() : vterm_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
        vterm_set_utf8(vterm_, 1);
        screen_ = vterm_obtain_screen(vterm_);
        vterm_screen_reset(screen_, 1);
    }
    ~ReplayedTerminal() { vterm_free(vterm_); }
    ReplayedTerminal(const ReplayedTerminal&) = delete;
    ReplayedTerminal& operator=(const ReplayedTerminal&) = delete;
    void take(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }
    // The ANSI background of a cell; -1 for the terminal's own.
    int background(int row, int column) const {
        ScreenCell cell = vterm_screen_cell(screen_, row, column);
        return cell.background.is_default ? -1 : cell.background.index;
    }

  private:
    VTerm* vterm_;
    VTermScreen* screen_ = nullptr;
};

// Rows of the rest of the screen that are all blank, but in two
// backgrounds: one ed cannot erase them, each part keeps its own.
TEST_F(PaintFixture, ABlankRestInTwoBackgroundsIsNotErasedAsOne) {
    caps.ed = "\x1b[J";
    ReplayedTerminal terminal;
    std::string cleared;
    draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, cleared);
    terminal.take(cleared);
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < 60; ++column)
            put(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26), 0x1F);
    terminal.take(paint());
    constexpr std::uint8_t ON_BLUE = 0x17;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            put(row, column, row < 2 ? 'x' : CHAR_BLANK,
                row >= 2 && row < 13 ? ON_BLUE : ATTR_DEFAULT);
    terminal.take(paint());
    constexpr int ANSI_BLUE = 4;
    constexpr int ANSI_BLACK = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            ASSERT_EQ(terminal.background(row, column),
                      row >= 2 && row < 13 ? ANSI_BLUE : ANSI_BLACK)
                << row << "," << column;
    EXPECT_EQ(paint(), "");
}

// Rows that moved up by one, each of them the same as its neighbour but
// for its first four cells, in front of a stretch of cells that change
// colour at every cell. The scroll would save the few cells that differ,
// and the row that comes in would have to be painted whole, colour after
// colour: it does not pay, and no scroll is sent.
TEST_F(PaintFixture, AScrollThatDoesNotPayIsNotSent) {
    caps.csr = "\x1b[%i%p1%d;%p2%dr";
    caps.ind = "\n";
    caps.ri = "\x1bM";
    auto fill = [&](int shift) {
        for (int row = 2; row <= 22; ++row)
            for (int column = 0; column < SCREEN_COLUMNS; ++column) {
                auto own = static_cast<std::uint8_t>('a' + ((row + shift) * 7 + column) % 26);
                std::uint8_t striped = column % 2 == 0 ? 0x02 : 0x04;
                put(row, column, column < 4 ? own : 'z', column < 4 ? ATTR_DEFAULT : striped);
            }
    };
    fill(0);
    paint();
    fill(1);
    std::string bytes = paint();
    EXPECT_EQ(bytes.find("\x1b[3;23r"), std::string::npos) << bytes;
    EXPECT_LT(bytes.size(), 200U);
    EXPECT_EQ(paint(), "");
}

// Two pens that cost the same to reach from the terminal's (red and green
// on black, from grey on black), on a terminal of 8 colours where a redraw
// of many rows goes pen by pen: the tie goes to the pen met first, the
// same bytes every time. Here that is the cheaper way too: the red cells
// come first on the way from the top-left corner.
TEST_F(PaintFixture, ATieBetweenPenOrdersGoesTheSameWayEveryTime) {
    painter.colour = PaintColour::colours8;
    draw_clear(painter, SCREEN_ROWS, SCREEN_COLUMNS, out);
    paint();
    constexpr std::uint8_t RED = 0x04;
    constexpr std::uint8_t GREEN = 0x02;
    for (int row = 2; row < 18; ++row)
        for (int column = 1; column < 4; ++column) {
            put(row, column, 'r', RED);
            put(row, column + 10, 'g', GREEN);
        }
    auto column_of = [](char glyph) {
        std::string cells(3, glyph);
        for (int row = 1; row < 16; ++row)
            cells += "\b\b\b\n" + std::string(3, glyph);
        return cells;
    };
    EXPECT_EQ(paint(), "\x1b[C\n\n\x1b[31m" + column_of('r') + "\x1b[3;12H\x1b[32m" +
                           column_of('g') + "\x1b[H");
}

}  // namespace
