// The editing screen end to end: its first picture cell by cell, in colour
// and on a monochrome screen, and a whole session of typing and moving
// across several screens of two files, on a full-size terminal and on one a
// row short, ending in the bytes that it saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/picture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/terminal_keys.h"

namespace {

using test_cases::PrintTo;

constexpr int PC_ROWS = 25;
constexpr int PC_COLUMNS = 80;
constexpr int INDICATOR_ROW = EDIT_INDICATOR_ROW;
constexpr int INDICATOR_COLUMN = EDIT_INDICATOR_COLUMN;

// Attributes of the picture: PC attribute bytes.
constexpr std::uint8_t SHOWN = 0x0F;        // labels, shown values
constexpr std::uint8_t SHOWN_DIM = 0x07;    // fill of shown fields, prompt labels
constexpr std::uint8_t FRAME = 0x02;        // green
constexpr std::uint8_t YELLOW = 0x0E;       // title and footer
constexpr std::uint8_t EDITED = 0x4F;       // bright white on red
constexpr std::uint8_t EDITED_DIM = 0x47;   // its fill
constexpr std::uint8_t EDITED_MONO = 0x70;  // black on light grey, dimmed or not
constexpr std::uint8_t START_UP = 0x07;     // what the screen was cleared in

const std::string TERM = "xterm-256color";

std::string text_of(const ScreenCell& cell) {
    return cell.text.empty() ? " " : cell.text;
}

std::string prompt_label(int record) {
    char label[16];
    std::snprintf(label, sizeof label, "Prompt # %3d:", record);
    return label;
}

// --- The first picture --------------------------------------------------

struct PcCell {
    char32_t glyph = U' ';
    std::uint8_t attribute = START_UP;
};

struct PcPicture {
    std::vector<PcCell> cells = std::vector<PcCell>(PC_ROWS * PC_COLUMNS);

    PcCell& at(int row, int column) {
        return cells[static_cast<std::size_t>(row * PC_COLUMNS + column)];
    }
    const PcCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * PC_COLUMNS + column)];
    }
};

// The glyphs of the bytes the fixture holds.
char32_t glyph_of(char byte) {
    switch (static_cast<unsigned char>(byte)) {
        case 0x81:
            return U'ü';
        case 0x94:
            return U'ö';
        case 0xE1:
            return U'ß';
        default:
            return static_cast<char32_t>(static_cast<unsigned char>(byte));
    }
}

void put(PcPicture& picture, int row, int column, const std::u32string& glyphs,
         std::uint8_t attribute) {
    for (char32_t glyph : glyphs)
        picture.at(row, column++) = {glyph, attribute};
}

void put_bytes(PcPicture& picture, int row, int column, std::string_view bytes,
               std::uint8_t attribute) {
    for (char byte : bytes)
        picture.at(row, column++) = {glyph_of(byte), attribute};
}

struct Scheme {
    std::uint8_t edited;
    std::uint8_t edited_dim;
};

// A field as the line editor leaves it: label, value, fill, one blank.
void put_field(PcPicture& picture, int row, int column, std::string_view label,
               std::string_view bytes, bool edited, const Scheme& scheme) {
    put_bytes(picture, row, column, label, SHOWN);
    std::string_view text = bytes;
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = column + static_cast<int>(label.size());
    put_bytes(picture, row, value, text, edited ? scheme.edited : SHOWN);
    std::u32string fill(bytes.size() - text.size(), edited ? U'░' : U'_');
    put(picture, row, value + static_cast<int>(text.size()), fill + U" ",
        edited ? scheme.edited_dim : SHOWN_DIM);
}

// A row of the frame: its first character, count times the fill, its last.
// Built in place rather than as U"x" + std::u32string(...), which GCC 12 at
// -O2 wrongly reports as an overlapping copy (-Wrestrict).
std::u32string frame_row(char32_t first, char32_t fill, int count, char32_t last) {
    std::u32string row(static_cast<std::size_t>(count) + 2, fill);
    row.front() = first;
    row.back() = last;
    return row;
}

PcPicture first_picture(const std::string& title, const std::string& first,
                        const std::string& second, const Scheme& scheme) {
    PcPicture picture;
    int lead = 40 - static_cast<int>(title.size()) / 2;
    put(picture, 0, 0, std::u32string(PC_COLUMNS, U' '), YELLOW);
    put_bytes(picture, 0, lead, title, YELLOW);

    put(picture, 1, 0, frame_row(U'╒', U'═', 76, U'╕'), FRAME);
    for (int row = 2; row <= 22; ++row) {
        put(picture, row, 0, U"│", FRAME);
        put(picture, row, 77, U"│", FRAME);
    }
    put(picture, 23, 0, frame_row(U'╘', U'═', 76, U'╛'), FRAME);

    for (int record = 1; record <= 7; ++record) {
        int y = 3 * (record - 1) + 2;
        std::string one = first.substr(record_start(record), TEST_RECORD_BYTES);
        std::string two = second.substr(record_start(record), TEST_RECORD_BYTES);
        put_bytes(picture, y, 1, prompt_label(record), SHOWN_DIM);
        put_field(picture, y, 29, "Code: ", one.substr(0, 1), record == 1, scheme);
        put_field(picture, y, 49, "Code: ", two.substr(0, 1), false, scheme);
        put_field(picture, y + 1, 1, "", one.substr(1, TEST_SHOWN_TEXT_BYTES), false, scheme);
        put_field(picture, y + 2, 1, "", two.substr(1, TEST_SHOWN_TEXT_BYTES), false, scheme);
    }
    put_bytes(picture, INDICATOR_ROW, INDICATOR_COLUMN, "OVR", scheme.edited);
    put_bytes(picture, 24, 1, "UP/DOWN/TAB [move cursor]", YELLOW);
    put_bytes(picture, 24, 67, "ESC [exit]", YELLOW);
    return picture;
}

// Empty when the terminal's cell shows the PC cell; else what differs. The
// editing screen never blinks, not even on a blank.
std::string compare_cell(const ScreenCell& shown, PcCell wanted, bool monochrome) {
    const TerminalLook look{TERM, "C.UTF-8", 16, monochrome};
    std::string problem =
        ::compare_cell(look, shown, wanted.glyph, wanted.attribute, wanted.glyph == U' ');
    if (shown.blink) problem += "blink; ";
    return problem;
}

std::string compare_picture(const PtySession& session, const PcPicture& picture, bool monochrome) {
    std::string problems;
    int count = 0;
    for (int row = 0; row < PC_ROWS; ++row)
        for (int column = 0; column < PC_COLUMNS; ++column) {
            std::string problem =
                compare_cell(session.cell(row, column), picture.at(row, column), monochrome);
            if (problem.empty()) continue;
            if (++count <= 10)
                problems += "row " + std::to_string(row) + " column " + std::to_string(column) +
                            ": " + problem + "\n";
        }
    if (count > 10) problems += std::to_string(count - 10) + " more\n";
    return problems;
}

// Nine records in each file: a blank code (the edited field shows its fill),
// a text that fills all 75 columns, leading blanks, an empty text, umlauts;
// the hidden bytes are never blank and must never show.
std::string picture_first_file() {
    std::string bytes =
        prompt_record(' ', "Welcome to the board", "HIDE") +
        prompt_record('B', std::string(25, '<') + std::string(25, '=') + std::string(25, '>'),
                      "HIDE") +
        prompt_record('?', "   indented text", "HIDE") + prompt_record('D', "", "HIDE");
    for (int n = 5; n <= 9; ++n)
        bytes += prompt_record(static_cast<char>('A' + n - 1),
                               "English prompt " + std::to_string(n), "HIDE");
    return bytes;
}

std::string picture_second_file() {
    std::string bytes = prompt_record('W',
                                      "Gr\x81\xE1"
                                      "e aus K\x94ln",
                                      "HIDE");
    for (int n = 2; n <= 9; ++n)
        bytes += prompt_record(static_cast<char>('a' + n - 1),
                               "Deutscher Text " + std::to_string(n), "HIDE");
    return bytes;
}

struct PictureCase {
    const char* name;
    bool monochrome;
};

class FirstPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(FirstPicture, ShowsFrameTitleFieldsAndFooterCellByCell) {
    const bool monochrome = GetParam().monochrome;
    ScratchDirectory dir;
    const std::string first = picture_first_file();
    const std::string second = picture_second_file();
    write_bytes(dir.file("PCBTEXT"), first);
    write_bytes(dir.file("PCBTEXT.DEU"), second);
    std::vector<std::pair<std::string, std::string>> environment;
    if (monochrome) environment.push_back({"NO_COLOR", "1"});
    PtySession session(kelmor_options(dir.path, {"PCBTEXT", "PCBTEXT.DEU"}, environment));

    const Scheme scheme =
        monochrome ? Scheme{EDITED_MONO, EDITED_MONO} : Scheme{EDITED, EDITED_DIM};
    const PcPicture picture =
        first_picture("Editing: PCBTEXT  Viewing: PCBTEXT.DEU", first, second, scheme);
    bool shown = session.wait_until([&] {
        return compare_picture(session, picture, monochrome).empty() &&
               session.cursor() == ScreenPosition{2, 35};
    });
    EXPECT_TRUE(shown) << compare_picture(session, picture, monochrome) << session.screen_text();
    EXPECT_EQ(session.cursor(), (ScreenPosition{2, 35}));
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_FALSE(session.alternate_screen());
    EXPECT_EQ(session.bells(), 0);

    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), first);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second);
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstPicture,
                         testing::Values(PictureCase{"Colour", false},
                                         PictureCase{"NoColor", true}),
                         CaseName());

// --- A session --------------------------------------------------------------

constexpr int SESSION_FIRST_RECORDS = 45;
constexpr int SESSION_RECORDS = 40;  // the second file's count governs
const std::string SECOND_TAIL = "33 bytes after the last record...";

// Drives a session and keeps the files' expected bytes as the user changes
// them. After every step it waits until the terminal shows the screen that
// the step leads to: the record on top, the cursor in the field, and the
// field holding the expected text.
class SessionDriver {
  public:
    SessionDriver(PtySession& session, std::string first, std::string second)
        : session_(session), first_(std::move(first)), second_(std::move(second)) {}

    const std::string& first() const { return first_; }
    const std::string& second() const { return second_; }

    void set_code(bool first_file, int record, char code) {
        (first_file ? first_ : second_)[record_start(record)] = code;
    }
    void set_text(bool first_file, int record, const std::string& text) {
        std::string padded = text + blanks(TEST_SHOWN_TEXT_BYTES - text.size());
        (first_file ? first_ : second_)
            .replace(record_start(record) + 1, TEST_SHOWN_TEXT_BYTES, padded);
    }

    // Sends keys and waits for the field of slot, with record top on the
    // top record row, the cursor offset characters into it.
    bool step(const std::string& keys, int slot, int top, int offset) {
        slot_ = slot;
        top_ = top;
        offset_ = offset;
        session_.send(keys);
        bool reached = session_.wait_until([&] { return problem().empty(); });
        EXPECT_TRUE(reached) << "after keys " << testing::PrintToString(keys) << ": " << problem()
                             << "\n"
                             << session_.screen_text();
        return reached;
    }

    // The PC row that the terminal's top row shows: the terminal follows
    // the cursor when it is smaller than the PC screen. -1 when the frame's
    // top line is not where either view would put it.
    int view_top() const {
        for (int row = 0; row <= 1; ++row)
            if (session_.cell(row, 0).text == "╒") return 1 - row;
        return -1;
    }

    std::string pc_cells(int pc_row, int column, int count) const {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += text_of(session_.cell(pc_row - view_top(), column + i));
        return text;
    }

  private:
    std::string field_bytes() const {
        int record = top_ + (slot_ - 1) / 4;
        int part = (slot_ - 1) % 4 + 1;
        const std::string& file = part == 1 || part == 3 ? first_ : second_;
        std::size_t at = record_start(record) + (part <= 2 ? 0 : 1);
        return file.substr(at, part <= 2 ? 1 : TEST_SHOWN_TEXT_BYTES);
    }

    std::string problem() const {
        int top = view_top();
        if (top < 0) return "no frame on the top rows";
        FieldPlace place = field_place(slot_);
        ScreenPosition expected{place.row - top, place.value_column + offset_};
        if (session_.cursor() != expected)
            return "cursor at " + std::to_string(session_.cursor().row) + "," +
                   std::to_string(session_.cursor().column) + " for " +
                   std::to_string(expected.row) + "," + std::to_string(expected.column);
        if (pc_cells(2, 1, 13) != prompt_label(top_)) return "top record " + pc_cells(2, 1, 13);
        std::string bytes = field_bytes();
        std::size_t length = bytes.size();
        while (length > 0 && bytes[length - 1] == ' ')
            --length;
        std::string wanted = bytes.substr(0, length);
        for (std::size_t i = length; i < bytes.size(); ++i)
            wanted += "░";
        int width = place.width;
        // The OVR indicator stands over the end of the bottom row's text.
        if (place.row == INDICATOR_ROW) {
            width = INDICATOR_COLUMN - place.value_column;
            if (pc_cells(INDICATOR_ROW, INDICATOR_COLUMN, 3) != "OVR") return "no OVR";
            while (bytes.size() > static_cast<std::size_t>(width)) {
                if (bytes.back() == ' ') {
                    wanted.resize(wanted.size() - std::string("░").size());
                } else {
                    wanted.pop_back();
                }
                bytes.pop_back();
            }
        }
        std::string field = pc_cells(place.row, place.value_column, width);
        if (field != wanted) return "field shows \"" + field + "\" for \"" + wanted + "\"";
        return {};
    }

    PtySession& session_;
    std::string first_;
    std::string second_;
    int slot_ = 1;
    int top_ = 1;
    int offset_ = 0;
};

class EditingSession : public testing::TestWithParam<int> {};

TEST_P(EditingSession, TypesIntoEveryKindOfFieldAcrossScreensAndSavesExactlyThat) {
    const int rows = GetParam();
    ScratchDirectory dir;
    const std::string first = numbered_records(SESSION_FIRST_RECORDS, 'A', "English", "e76!");
    const std::string second =
        numbered_records(SESSION_RECORDS, 'a', "Deutsch", "d76?") + SECOND_TAIL;
    write_bytes(dir.file("PCBTEXT"), first);
    write_bytes(dir.file("PCBTEXT.DEU"), second);
    PtyOptions options = kelmor_options(dir.path, {"PCBTEXT", "PCBTEXT.DEU"});
    options.rows = rows;
    PtySession session(options);
    SessionDriver editing(session, first, second);

    const TerminalKeys keys = terminal_keys(TERM);
    ASSERT_TRUE(keys.missing.empty()) << keys.missing.front();
    const std::string& tab = keys.tab;
    const std::string& back_tab = keys.backtab;
    const std::string& up = keys.up;
    const std::string& down = keys.down;
    const std::string& left = keys.left;
    const std::string& right = keys.right;
    const std::string& home = keys.home;
    const std::string& end = keys.end;
    const std::string& page_up = keys.page_up;
    const std::string& page_down = keys.page_down;
    const std::string& insert = keys.ins;
    const std::string& del = keys.del;
    const std::string& backspace = keys.backspace;
    auto times = [](const std::string& bytes, int count) {
        std::string repeated;
        for (int i = 0; i < count; ++i)
            repeated += bytes;
        return repeated;
    };
    constexpr bool FIRST = true;
    constexpr bool SECOND = false;

    ASSERT_TRUE(editing.step("", 1, 1, 0));

    // Both codes of record 1.
    editing.set_code(FIRST, 1, 'X');
    ASSERT_TRUE(editing.step("X", 1, 1, 1));
    ASSERT_TRUE(editing.step(tab, 2, 1, 0));
    editing.set_code(SECOND, 1, 'y');
    ASSERT_TRUE(editing.step("y", 2, 1, 1));

    // The first file's text: append, insert at the start, delete under and
    // left of the cursor.
    ASSERT_TRUE(editing.step(tab, 3, 1, 0));
    editing.set_text(FIRST, 1, "English 1 more");
    ASSERT_TRUE(editing.step(end + " more", 3, 1, 14));
    editing.set_text(FIRST, 1, "++English 1 more");
    ASSERT_TRUE(editing.step(home + insert + "++", 3, 1, 2));
    EXPECT_EQ(editing.pc_cells(INDICATOR_ROW, INDICATOR_COLUMN, 3), "INS");
    editing.set_text(FIRST, 1, "++nglish 1 more");
    ASSERT_TRUE(editing.step(insert + del, 3, 1, 2));
    EXPECT_EQ(editing.pc_cells(INDICATOR_ROW, INDICATOR_COLUMN, 3), "OVR");
    editing.set_text(FIRST, 1, "++glish 1 more");
    ASSERT_TRUE(editing.step(right + backspace, 3, 1, 2));

    // The second file's text, overwritten; a character that cannot be typed
    // is refused with its code at the top left and a beep.
    ASSERT_TRUE(editing.step(tab, 4, 1, 0));
    editing.set_text(SECOND, 1, "Hiutsch 1");
    ASSERT_TRUE(editing.step("Hi", 4, 1, 2));
    int bells = session.bells();
    session.send("\xc3\xa9");  // é, CP437 130
    ASSERT_TRUE(session.wait_until([&] {
        return editing.view_top() == 0 && editing.pc_cells(0, 0, 6) == "ch=130";
    })) << session.screen_text();
    ASSERT_TRUE(editing.step("", 4, 1, 2));
    EXPECT_GT(session.bells(), bells);

    // Down to record 3, back into record 2's second text and shorten it.
    ASSERT_TRUE(editing.step(tab, 5, 1, 0));
    ASSERT_TRUE(editing.step(down, 9, 1, 0));
    editing.set_code(FIRST, 3, '3');
    ASSERT_TRUE(editing.step("3", 9, 1, 1));
    ASSERT_TRUE(editing.step(back_tab, 8, 1, 0));
    editing.set_text(SECOND, 2, "Deutsc");
    ASSERT_TRUE(editing.step(end + times(backspace, 3), 8, 1, 6));
    ASSERT_TRUE(editing.step(up, 4, 1, 0));

    // A page on, then to the last page, where Page Down goes to the last
    // field of the last record.
    ASSERT_TRUE(editing.step(page_down, 4, 8, 0));
    editing.set_text(SECOND, 8, "Peutsch 8");
    ASSERT_TRUE(editing.step("P", 4, 8, 1));
    ASSERT_TRUE(editing.step(times(page_down, 4), 4, 36, 0));
    editing.set_text(SECOND, 36, "Qeutsch 36");
    ASSERT_TRUE(editing.step("Q", 4, 36, 1));
    ASSERT_TRUE(editing.step(page_down, 20, 36, 0));
    for (int pc_row = 17; pc_row <= 21; ++pc_row)
        EXPECT_EQ(editing.pc_cells(pc_row, 1, 76), blanks(76)) << pc_row;
    editing.set_text(SECOND, 40, "!eutsch 40");
    ASSERT_TRUE(editing.step("!", 20, 36, 1));

    // Left at the start of a field moves up, Right at the end of its text down.
    ASSERT_TRUE(editing.step(back_tab, 19, 36, 0));
    ASSERT_TRUE(editing.step(left, 15, 36, 0));
    editing.set_text(FIRST, 39, "Lnglish 39");
    ASSERT_TRUE(editing.step("L", 15, 36, 1));
    ASSERT_TRUE(editing.step(end + right, 19, 36, 0));

    // Up past the top record row scrolls back one record.
    ASSERT_TRUE(editing.step(times(up, 5), 3, 35, 0));
    editing.set_text(FIRST, 35, "unglish 35");
    ASSERT_TRUE(editing.step("u", 3, 35, 1));

    // Back to the first page, down to the bottom record row, and Tab (and
    // Enter) on to the last field, where Tab scrolls on by one record.
    ASSERT_TRUE(editing.step(times(page_up, 5), 1, 1, 0));
    ASSERT_TRUE(editing.step(times(down, 6), 25, 1, 0));
    ASSERT_TRUE(editing.step(tab + "\r" + tab, 28, 1, 0));
    ASSERT_TRUE(editing.step(tab, 25, 2, 0));
    editing.set_code(FIRST, 8, '8');
    ASSERT_TRUE(editing.step("8", 25, 2, 1));

    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(screen_lines(session),
              (std::vector<std::string>{"Saving: PCBTEXT", "Saving: PCBTEXT.DEU", "",
                                        SIGN_OFF_TITLE, SIGN_OFF_CREDIT}));
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    // What was typed, and nothing else: the hidden bytes of every record, the
    // first file's records after the count and the second file's tail are
    // as they were.
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), editing.first());
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), editing.second());
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditingSession, testing::Values(25, 24),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return "80x" + std::to_string(param_info.param);
                         });

}  // namespace
