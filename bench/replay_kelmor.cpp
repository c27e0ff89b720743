// kelmor's painter in this process, on the frames kelmor showed: each frame
// made back into video memory (the glyph's code page 437 character, the
// attribute whose pen shows its colours), then draw_update, as the console
// does it after a key.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "bench/replay.h"
#include "bench/replay_vterm.h"
#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/draw.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/terminfo.h"

namespace {

// Builds two reverse lookups from the painter's own tables, glyph bytes to character code and pen
// to attribute byte, and uses them to turn each frame's cells into video memory. One VideoMemory,
// one Painter and one ReplayScreen serve the whole run, so each frame is painted over what the
// frames before it left. The clearing bytes must reach the screen before the first frame; after
// that each step paints, counts, feeds and compares, in that order. Colours that are the
// terminal's own or not indexed become -1.
int colour_number(const CellColour& colour) {
    return colour.is_default || !colour.indexed ? -1 : colour.index;
}

// The order has no meaning beyond making the pen usable as a map key. A field left out of the
// comparison would merge pens that differ only in it.
struct PenKey {
    int foreground, background;
    bool bold, blink, reverse;
    bool operator<(const PenKey& other) const {
        return std::tie(foreground, background, bold, blink, reverse) <
               std::tie(other.foreground, other.background, other.bold, other.blink, other.reverse);
    }
};

}  // namespace

std::vector<ReplayStep> replay_kelmor(const char* term, int rows, int columns,
                                      const std::vector<Frame>& frames, ReplayMark mark) {
    std::vector<ReplayStep> steps;
    auto caps = std::make_unique<TerminalCaps>();
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    bool loaded = terminfo_load(term, null_fd, *caps);
    close(null_fd);
    // An unknown terminal gives an empty result, not one step per frame.
    if (!loaded) return steps;
    GlyphTable glyphs = glyph_table(*caps, GlyphSet::utf8);
    PaintColour colour = pen_colour_for(*caps, VIDEO_MODE_COLOUR);

    std::map<std::string, std::uint8_t> characters;
    // Counting down lets the lowest code win when several codes share one glyph, since each
    // assignment replaces the one before.
    for (int code = 255; code >= 0; --code)
        characters[glyphs[static_cast<std::size_t>(code)].bytes] = static_cast<std::uint8_t>(code);
    // After the loop, so that a space means CHAR_BLANK whichever codes draw as one.
    characters[" "] = CHAR_BLANK;
    std::map<PenKey, std::uint8_t> attributes;
    std::map<int, std::uint8_t> blank_attributes;  // by background
    for (int attribute = 255; attribute >= 0; --attribute) {
        TerminalPen pen = pen_for(static_cast<std::uint8_t>(attribute), colour, *caps);
        attributes[{pen.foreground, pen.background, pen.bold, pen.blink, pen.reverse}] =
            static_cast<std::uint8_t>(attribute);
        // A reversed pen shows its foreground as the background, so it cannot stand for a blank of
        // that background.
        if (!pen.reverse) blank_attributes[pen.background] = static_cast<std::uint8_t>(attribute);
    }

    auto painter = std::make_unique<Painter>();
    // The painter holds plain pointers: caps and glyphs are declared before it and so outlive it.
    painter->caps = caps.get();
    painter->glyphs = &glyphs;
    painter->colour = colour;
    painter->margins_off = caps->am && !caps->rmam.empty() && !caps->smam.empty();
    std::string out;
    draw_clear(*painter, rows, columns, out);
    auto memory = std::make_unique<VideoMemory>();
    *memory = VideoMemory{};
    memory->video_mode = VIDEO_MODE_COLOUR;
    ReplayScreen shown(rows, columns);
    shown.feed(out);
    for (const Frame& frame : frames) {
        for (int row = 0; row < SCREEN_ROWS && row < rows; ++row)
            for (int column = 0; column < SCREEN_COLUMNS && column < columns; ++column) {
                // The frame's rows are as wide as the terminal, not as SCREEN_COLUMNS: with 100
                // columns, row 2, column 5 is cell 205.
                const ScreenCell& cell =
                    frame.cells[static_cast<std::size_t>(row * columns + column)];
                auto character = characters.find(cell.text.empty() ? " " : cell.text);
                VideoCell made{
                    character != characters.end() ? character->second : std::uint8_t{'?'},
                    ATTR_DEFAULT};
                int foreground = colour_number(cell.foreground);
                int background = colour_number(cell.background);
                if (background < 0) background = 0;
                // A cell in the terminal's own colours is thus looked up as 7 on 0.
                if (foreground < 0) foreground = 7;
                auto attribute =
                    attributes.find({foreground, background, cell.bold, cell.blink, cell.reverse});
                if (attribute != attributes.end()) {
                    made.attribute = attribute->second;
                } else if (made.character == CHAR_BLANK && blank_attributes.count(background)) {
                    // No pen matched exactly, but on a blank only the background matters. Other
                    // unmatched cells keep ATTR_DEFAULT.
                    made.attribute = blank_attributes[background];
                }
                memory->cells[row][column] = made;
            }
        memory->cursor_row = frame.cursor.row;
        memory->cursor_column = frame.cursor.column;
        out.clear();
        // The marks enclose only the painter's work; filling the video memory and feeding libvterm
        // stay outside.
        if (mark != nullptr) mark(true, "kelmor", term, frame.scenario);
        draw_follow_cursor(*painter, *memory);
        draw_update(*painter, *memory, out);
        if (mark != nullptr) mark(false, "kelmor", term, frame.scenario);
        ReplayStep step;
        step.bytes = out.size();
        shown.feed(out);
        step.same_picture = shown.shows(frame);
        steps.push_back(step);
    }
    return steps;
}
