// The replayed streams seen through libvterm, and frames kept in a file.
#include "bench/replay_vterm.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/replay.h"
#include "tests/support/pty_harness.h"

namespace {

// Judges replayed streams and carries frames between runs. A ReplayScreen keeps a libvterm
// terminal that feed writes to; shows then checks the cursor and each cell against a frame through
// replay_looks_the_same, where an empty cell and a space are alike. The file format mixes text
// lines, which hold names and counts, with raw StoredCell records, so replay_load must read
// exactly as many records as the counts say to find the next line.
bool blank(const ScreenCell& cell) {
    return cell.text.empty() || cell.text == " ";
}

// Only the resulting colour counts: an indexed colour equals the terminal's own if both have the
// same red, green and blue.
bool same_colour(const CellColour& a, const CellColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

bool replay_looks_the_same(const ScreenCell& a, const ScreenCell& b) {
    if (a.reverse != b.reverse || a.underline != b.underline) return false;
    // A reversed or underlined blank does not take this way out, since its foreground is visible.
    // Two plain blanks on the same blue are equal even if one is bold and the other is not.
    if (blank(a) && blank(b) && !a.reverse && !a.underline)
        return same_colour(a.background, b.background);
    return a.text == b.text && same_colour(a.foreground, b.foreground) &&
           same_colour(a.background, b.background) && a.bold == b.bold && a.blink == b.blink;
}

ReplayScreen::ReplayScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // The alternate screen is enabled so that a stream which switches to it is followed, and the
    // reset has to come before the screen is used.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

ReplayScreen::~ReplayScreen() {
    // The screen belongs to the terminal and is freed with it.
    vterm_free(vterm_);
}

void ReplayScreen::feed(const std::string& bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
}

// Stops at the first difference, and a cursor in the wrong place is one even if all cells match.
// The frame must hold at least rows_ x columns_ cells.
bool ReplayScreen::shows(const Frame& frame) const {
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    if (cursor.row != frame.cursor.row || cursor.col != frame.cursor.column) return false;
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            ScreenCell shown = vterm_screen_cell(screen_, row, column);
            const ScreenCell& wanted =
                frame.cells[static_cast<std::size_t>(row * columns_ + column)];
            if (!replay_looks_the_same(shown, wanted)) return false;
        }
    return true;
}

// --- Frames in a file ---------------------------------------------------------

namespace {

struct StoredColour {
    std::int16_t index;  // -1: the terminal's own
    std::uint8_t red, green, blue;
};
// Written and read as raw memory, so its layout, padding included, is the file format: a changed
// field makes files saved earlier unreadable.
struct StoredCell {
    char text[12];
    StoredColour foreground;
    StoredColour background;
    std::uint8_t flags;
};
// One bit each, so that they combine: bold and reverse together are 1 | 8 = 9.
constexpr std::uint8_t BOLD = 1, UNDERLINE = 2, BLINK = 4, REVERSE = 8;

StoredColour stored(const CellColour& colour) {
    return {static_cast<std::int16_t>(colour.is_default ? -1 : colour.index), colour.red,
            colour.green, colour.blue};
}

// Both flags come back from the sign of the index alone. Red, green and blue are stored beside it,
// so same_colour judges a loaded cell by the same values.
CellColour restored(const StoredColour& colour) {
    CellColour result;
    result.is_default = colour.index < 0;
    result.indexed = colour.index >= 0;
    result.index = colour.index;
    result.red = colour.red;
    result.green = colour.green;
    result.blue = colour.blue;
    return result;
}

}  // namespace

// Needs an entry in frames for each of terms, since both are walked with one index. A file that
// cannot be opened is passed over without a word.
void replay_save(const std::string& path, const std::vector<std::string>& terms,
                 const std::vector<std::vector<Frame>>& frames) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "%zu\n", terms.size());
    for (std::size_t t = 0; t < terms.size(); ++t) {
        std::fprintf(file, "%s %zu\n", terms[t].c_str(), frames[t].size());
        for (const Frame& frame : frames[t]) {
            // For example "3 0 5 2000": scenario 3, cursor at row 0, column 5, then 2000 cell
            // records.
            std::fprintf(file, "%d %d %d %zu\n", frame.scenario, frame.cursor.row,
                         frame.cursor.column, frame.cells.size());
            for (const ScreenCell& cell : frame.cells) {
                StoredCell out{};
                // The record starts zeroed and at most 11 bytes are copied, so the text always
                // ends in a zero; longer text is cut.
                std::strncpy(out.text, cell.text.c_str(), sizeof out.text - 1);
                out.foreground = stored(cell.foreground);
                out.background = stored(cell.background);
                out.flags = static_cast<std::uint8_t>(
                    (cell.bold ? BOLD : 0) | (cell.underline ? UNDERLINE : 0) |
                    (cell.blink ? BLINK : 0) | (cell.reverse ? REVERSE : 0));
                // No newline follows the last record: the next header line starts at the very next
                // byte.
                std::fwrite(&out, sizeof out, 1, file);
            }
        }
    }
    std::fclose(file);
}

// Appends to terms and frames without clearing them, so a caller who wants only the file's
// contents passes them empty.
bool replay_load(const std::string& path, std::vector<std::string>& terms,
                 std::vector<std::vector<Frame>>& frames) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // Header lines are read whole: the cells after them are bytes that a
    // scanf would take for blanks to skip.
    char line[128];
    auto header = [&]() { return std::fgets(line, sizeof line, file) != nullptr; };
    std::size_t term_count = 0;
    bool ok = header() && std::sscanf(line, "%zu", &term_count) == 1;
    // Every loop tests ok, so the first line or record that cannot be read ends all three, and the
    // file is still closed below.
    for (std::size_t t = 0; ok && t < term_count; ++t) {
        char name[64];
        std::size_t frame_count = 0;
        ok = header() && std::sscanf(line, "%63s %zu", name, &frame_count) == 2;
        terms.emplace_back(name);
        frames.emplace_back();
        for (std::size_t f = 0; ok && f < frame_count; ++f) {
            Frame frame;
            std::size_t cells = 0;
            ok = header() && std::sscanf(line, "%d %d %d %zu", &frame.scenario, &frame.cursor.row,
                                         &frame.cursor.column, &cells) == 4;
            for (std::size_t c = 0; ok && c < cells; ++c) {
                StoredCell in{};
                ok = std::fread(&in, sizeof in, 1, file) == 1;
                ScreenCell cell;
                cell.text = in.text;
                cell.foreground = restored(in.foreground);
                cell.background = restored(in.background);
                cell.bold = (in.flags & BOLD) != 0;
                cell.underline = (in.flags & UNDERLINE) != 0;
                cell.blink = (in.flags & BLINK) != 0;
                cell.reverse = (in.flags & REVERSE) != 0;
                frame.cells.push_back(cell);
            }
            frames.back().push_back(std::move(frame));
        }
    }
    std::fclose(file);
    return ok;
}
