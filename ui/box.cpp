#include "ui/box.h"

#include "platform/pc/pc.h"
#include "platform/text/ascii.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

// Positions of a style's characters.
constexpr int TOP_LEFT = 1;
constexpr int TOP_EDGE = 2;
constexpr int TOP_RIGHT = 3;
constexpr int LEFT_SIDE = 4;
constexpr int RIGHT_SIDE = 5;
constexpr int BOTTOM_LEFT = 6;
constexpr int BOTTOM_EDGE = 7;
constexpr int BOTTOM_RIGHT = 8;

constexpr int SIDE_GROUP = 3;  // side character, backspace, line feed
constexpr int MAX_BOX_WIDTH = 80;

// 26 groups of a placeholder, a backspace and a line feed.
const CountedString<80> SIDE_TEMPLATE = [] {
    CountedString<80> side;
    for (int group = 0; group < BOX_MAX_SIDE_ROWS; ++group) {
        side.append(std::uint8_t{0});
        side.append(CHAR_BS);
        side.append(CHAR_LF);
    }
    return side;
}();

// A corner, the edge character width - 2 times, and the other corner, in a
// line width characters long. With width 1 the second corner alone is left:
// it lands on the first one's place.
CountedString<80> edge_line(std::uint8_t first, std::uint8_t edge, std::uint8_t last, int width) {
    CountedString<80> line;
    line[1] = first;
    for (int position = 2; position < width; ++position)
        line[position] = edge;
    line[width] = last;
    line.set_length(width);
    return line;
}

bool box_fits(int x1, int y1, int x2, int y2, int style) {
    if (style < 0 || style >= FRAME_STYLE_COUNT) return false;
    if (x2 - x1 < 1 || x2 - x1 > MAX_BOX_WIDTH) return false;
    if (y2 < y1 || y2 - y1 > BOX_MAX_SIDE_ROWS + 1) return false;
    // The right side stands in column x2 - 1; in column 80 the console would
    // wrap before the backspace and the side would not stack. A bottom row
    // below the screen would scroll it.
    return x1 >= 1 && y1 >= 1 && x2 <= SCREEN_COLUMNS && y2 <= SCREEN_ROWS;
}

}  // namespace

CountedString<255> repeat_char(std::uint8_t ch, std::uint8_t n) {
    CountedString<255> text;
    for (int position = 1; position <= n; ++position)
        text[position] = ch;
    text.set_length(n);
    return text;
}

CountedString<80> box_side(std::uint8_t side_char, int rows) {
    if (rows < 0) rows = 0;
    if (rows > BOX_MAX_SIDE_ROWS) rows = BOX_MAX_SIDE_ROWS;
    CountedString<80> side = SIDE_TEMPLATE;
    for (int group = 0; group < rows; ++group)
        side[group * SIDE_GROUP + 1] = side_char;
    side.set_length(rows * SIDE_GROUP);
    return side;
}

void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              FrameStyle style) {
    if (!box_fits(x1, y1, x2, y2, style)) return;
    const CountedString<8>& frame = FRAME_STYLES[style];
    int width = x2 - x1;
    int side_rows = y2 - y1 < 2 ? 0 : y2 - y1 - 1;

    console_goto(x1, y1);
    console_write(edge_line(frame[TOP_LEFT], frame[TOP_EDGE], frame[TOP_RIGHT], width));
    console_goto(x1, y1 + 1);
    console_write(box_side(frame[LEFT_SIDE], side_rows));
    console_goto(x2 - 1, y1 + 1);
    console_write(box_side(frame[RIGHT_SIDE], side_rows));
    console_goto(x1, y2);
    console_write(edge_line(frame[BOTTOM_LEFT], frame[BOTTOM_EDGE], frame[BOTTOM_RIGHT], width));
}
