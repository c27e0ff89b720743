// The line editor: the key table and its exits, overwrite and insert, the
// rejected-character report, what the field looks like in each mode, and
// that every key rewrites only the cells it changed.
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "screen_probe.h"
#include "tests/support/case_names.h"
#include "tests/support/pc_scan_codes.h"
#include "ui/console.h"
#include "ui/key_codes.h"
#include "ui/screen.h"

namespace {

using test_cases::PrintTo;

// Columns and rows count from 1 here, as in CellPosition. Code that indexes the raw cells array
// has to subtract one from both.
constexpr int LABEL_COLUMN = 3;
constexpr int FIELD_ROW = 5;
const std::string LABEL = "Name: ";
// The 6 is the length of LABEL, blank included, so the value starts in column 9. Change the two
// together, or every expected offset shifts.
constexpr int VALUE_COLUMN = LABEL_COLUMN + 6;
// The fill while a field is being edited. Show mode and the final display use underscores instead,
// so a test can tell which drawing it sees.
constexpr char EDIT_FILL = '\xB0';

// The 95 characters from space to tilde. Tests that want a printable character refused pass a
// narrower set, such as "abc".
std::string printable() {
    std::string chars;
    for (int ch = 32; ch <= 126; ++ch)
        chars += static_cast<char>(ch);
    return chars;
}

struct EditResult {
    std::string text;
    KeyCode exit_key;
};

// Queues the script, runs one edit on a copy of the text and hands back what the editor left in
// the value and the exit key. The script has to end with a key that leaves the editor, since the
// call returns only when edit_line does.
EditResult run_edit(const std::string& text, int capacity, const std::vector<Keystroke>& keys,
                    const std::string& allowed = printable(), bool poison = false) {
    script_keys(keys, poison);
    CountedString<255> value(text);
    KeyCode exit_key = 0;
    edit_line(FieldMode::edit, LABEL_COLUMN, FIELD_ROW, LABEL, value,
              static_cast<std::int16_t>(capacity), exit_key, allowed);
    return {value.str(), exit_key};
}

// The cursor offset in the value when the editor read its last key.
int offset_at_last_read() {
    // Holds only for fields drawn by run_edit, on one row and with LABEL in front: column 12 gives
    // offset 3. Tests with another position or a wrapped field compare absolute cursors instead.
    // At least one key must have been read, as back() needs an element.
    return screen_probe::reads.back().cursor.column - VALUE_COLUMN;
}

// An extended key: character 0, with the scan code telling which key it is.
Keystroke scan(std::uint8_t scan_code) {
    return {0, scan_code};
}
// The reverse of scan(): a character with scan code 0, so it arrives as text. The cast keeps codes
// above 127 from turning negative where char is signed.
Keystroke ch(char character) {
    return {static_cast<std::uint8_t>(character), 0};
}
Keystroke key(KeyCode code) {
    return keystroke(code);
}

// Resetting on both sides keeps screen contents and bell counts from reaching the next test. Tests
// that loop over cases call reset_pc themselves for the same reason.
class LineEditor : public ::testing::Test {
  protected:
    void SetUp() override { reset_pc(); }
    void TearDown() override { reset_pc(); }
};

// One row of the key table. The last entry in keys must be the one that ends the edit. The offset
// is taken as that key is read, so it shows the effect of the keys before it: Left at the start
// gives offset 0 and exit key UP.
struct KeyCase {
    const char* name;
    std::string text;
    int capacity;
    std::vector<Keystroke> keys;
    std::string result;
    KeyCode exit_key;
    int offset;  // when the exit key was read
    int bells;   // beeps on the way
    // Rows that leave out the last field get the printable set. The row with 128 times 'a' and
    // then 'b' uses its own: 'b' stands at place 129, so it beeps, while 'a' is typed.
    std::string allowed = printable();
};

// clang-format off
const std::vector<KeyCase> KEY_CASES = {
    {"overwrite_at_the_start", "abc", 10, {ch('X'), key(pc_code::ENTER)}, "Xbc", pc_code::ENTER, 1, 0},
    {"end_then_typing_appends", "abc", 10, {key(pc_code::END), ch('d'), key(pc_code::ENTER)}, "abcd", pc_code::ENTER, 4, 0},
    {"home_goes_back", "abc", 10, {key(pc_code::END), key(pc_code::HOME), ch('Z'), key(pc_code::ENTER)}, "Zbc", pc_code::ENTER, 1, 0},
    {"insert_opens_a_space", "abc", 10, {key(pc_code::RIGHT), key(pc_code::INS), ch('X'), ch('Y'), key(pc_code::ENTER)}, "aXYbc", pc_code::ENTER, 3, 0},
    {"ins_twice_is_overwrite", "abc", 10, {key(pc_code::INS), key(pc_code::INS), ch('X'), key(pc_code::ENTER)}, "Xbc", pc_code::ENTER, 1, 0},
    {"insert_into_a_full_text_overwrites", "abc", 3, {key(pc_code::INS), ch('X'), key(pc_code::ENTER)}, "Xbc", pc_code::ENTER, 1, 0},
    {"insert_until_full_then_overwrite", "ab", 3, {key(pc_code::INS), ch('X'), ch('Y'), key(pc_code::ENTER)}, "XYb", pc_code::ENTER, 2, 0},
    {"typing_after_a_full_text_beeps", "abc", 3, {key(pc_code::END), ch('X'), key(pc_code::ENTER)}, "abc", pc_code::ENTER, 3, 1},
    {"typing_into_the_last_place_is_quiet", "ab", 3, {key(pc_code::END), ch('X'), key(pc_code::ENTER)}, "abX", pc_code::ENTER, 3, 0},
    {"left_at_the_start_exits_up", "abc", 10, {key(pc_code::LEFT)}, "abc", pc_code::UP, 0, 0},
    {"left_moves_back", "abc", 10, {key(pc_code::END), key(pc_code::LEFT), ch('X'), key(pc_code::ENTER)}, "abX", pc_code::ENTER, 3, 0},
    {"right_stops_at_the_end_and_exits_down", "ab", 10, {key(pc_code::RIGHT), key(pc_code::RIGHT), key(pc_code::RIGHT)}, "ab", pc_code::DOWN, 2, 0},
    {"del_under_the_cursor", "abc", 10, {key(pc_code::RIGHT), key(pc_code::DEL), key(pc_code::ENTER)}, "ac", pc_code::ENTER, 1, 0},
    {"del_at_the_end_does_nothing", "abc", 10, {key(pc_code::END), key(pc_code::DEL), key(pc_code::ENTER)}, "abc", pc_code::ENTER, 3, 0},
    {"backspace_at_the_start_beeps", "abc", 10, {key(pc_code::BACKSPACE), key(pc_code::ENTER)}, "abc", pc_code::ENTER, 0, 1},
    {"backspace_after_the_first_character_is_quiet", "abc", 10, {key(pc_code::RIGHT), key(pc_code::BACKSPACE), key(pc_code::ENTER)}, "bc", pc_code::ENTER, 0, 0},
    {"backspace_at_the_end", "abc", 10, {key(pc_code::END), key(pc_code::BACKSPACE), key(pc_code::ENTER)}, "ab", pc_code::ENTER, 2, 0},
    {"backspace_in_the_middle", "abcd", 10, {key(pc_code::RIGHT), key(pc_code::RIGHT), key(pc_code::BACKSPACE), key(pc_code::ENTER)}, "acd", pc_code::ENTER, 1, 0},
    {"capacity_0_typing_beeps", "", 0, {ch('a'), key(pc_code::ENTER)}, "", pc_code::ENTER, 0, 1},
    {"capacity_0_right_exits", "", 0, {key(pc_code::RIGHT)}, "", pc_code::DOWN, 0, 0},
    {"capacity_0_left_exits", "", 0, {key(pc_code::LEFT)}, "", pc_code::UP, 0, 0},
    {"capacity_0_cuts_the_text", "abc", 0, {key(pc_code::END), key(pc_code::ENTER)}, "", pc_code::ENTER, 0, 0},
    {"text_cut_to_capacity", "abcdef", 3, {key(pc_code::END), key(pc_code::ENTER)}, "abc", pc_code::ENTER, 3, 0},
    {"typing_zero_goes_on", "", 10, {ch('0'), ch('1'), key(pc_code::ENTER)}, "01", pc_code::ENTER, 2, 0},
    {"ctrl_end_is_ctrl_c", "abc", 10, {scan(117)}, "abc", pc_code::CTRL_C, 0, 0},
    {"ctrl_page_up_is_ctrl_r", "abc", 10, {scan(132)}, "abc", pc_code::CTRL_R, 0, 0},
    {"alt_3_is_backspace", "abc", 10, {key(pc_code::END), scan(122), key(pc_code::ENTER)}, "ab", pc_code::ENTER, 2, 0},
    {"alt_4_is_tab", "abc", 10, {scan(123)}, "abc", pc_code::TAB, 0, 0},
    {"rejected_character_beeps_and_goes_on", "abc", 10, {{1, 0}, ch('X'), key(pc_code::ENTER)}, "Xbc", pc_code::ENTER, 1, 1},
    {"every_rejected_character_beeps", "abc", 10, {{1, 0}, {127, 0}, {1, 0}, key(pc_code::ENTER)}, "abc", pc_code::ENTER, 0, 3},
    {"unhandled_extended_key_is_rejected", "abc", 10, {scan(45), key(pc_code::ENTER)}, "abc", pc_code::ENTER, 0, 1},
    {"only_the_first_128_allowed_count", "", 10, {ch('b'), ch('a'), key(pc_code::ENTER)}, "a", pc_code::ENTER, 1, 1, std::string(128, 'a') + "b"},
    {"high_characters_can_be_allowed", "", 10, {{130, 0}, key(pc_code::ENTER)}, "\x82", pc_code::ENTER, 1, 0, "\x82"},
};
// clang-format on

class LineEditorKeys : public LineEditor, public ::testing::WithParamInterface<KeyCase> {};

// Runs one row and checks all its outcomes together. Take "ab" with capacity 3 and the keys Ins,
// X, Y, Enter: X is inserted and fills the text to "Xab", so Y overwrites the 'a' and leaves "XYb"
// with the cursor at offset 2 and no beep.
TEST_P(LineEditorKeys, TextExitKeyAndCursor) {
    const KeyCase& c = GetParam();
    EditResult result = run_edit(c.text, c.capacity, c.keys, c.allowed);
    EXPECT_EQ(result.text, c.result);
    // The int braces make a failure print the codes as numbers, whatever type KeyCode is.
    EXPECT_EQ(int{result.exit_key}, int{c.exit_key});
    EXPECT_EQ(offset_at_last_read(), c.offset);
    EXPECT_EQ(bells_rung(), c.bells);
    EXPECT_EQ(screen_probe::reads.back().cursor.row, FIELD_ROW);
    // The script is used up exactly: the exit key was the last key given.
    EXPECT_EQ(screen_probe::next_key, c.keys.size());
}

// A new row in KEY_CASES becomes a test of its own. Googletest requires the generated names to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, LineEditorKeys, ::testing::ValuesIn(KEY_CASES), CaseName());

// Characters beyond ASCII that come as text, among them those whose code is
// an extended key's. Refused with their number in the PC's own way, or, when
// code page 437 may be typed, typed; 255 never.
TEST_F(LineEditor, TextBeyondAsciiIsNeverAKey) {
    struct TextCase {
        std::uint8_t character;
        // Used for the trace message alone; no assertion depends on it.
        const char* never;  // the key that shares its code
        bool typed_in_cp437;
    };
    // clang-format off
    const std::vector<TextCase> cases = {
        {225, "Del",       true},   // ß
        {224, "Ins",       true},   // α
        {201, "F1",        true},   // ╔
        {214, "Up",        true},   // ╓
        {223, "Page Down", true},   // ▀
        {157, "Shift-Tab", true},   // ¥
        {165, "Alt-I",     true},   // Ñ
        {130, "",          true},   // é
        {255, "Alt-F10",   false},  // the blank that is none
    };
    // clang-format on
    for (TypingMode mode : {TypingMode::ascii, TypingMode::cp437}) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(c.never) + " " + std::to_string(c.character) +
                         (mode == TypingMode::cp437 ? " cp437" : " ascii"));
            // The mode is a global, so it is set just for the run and put back before the checks.
            // The run uses the printable set, which holds none of these characters: in cp437 mode
            // they are accepted in spite of it.
            typing_mode = mode;
            EditResult result = run_edit("abc", 10, {{c.character, 0}, key(pc_code::ENTER)});
            typing_mode = TypingMode::ascii;
            // These three checks catch a character mistaken for its key. F1 or Up would end the
            // edit with another exit key after one read, leaving next_key at 1, and Ins would turn
            // the indicator to INS. Del would show in the text below.
            EXPECT_EQ(int{result.exit_key}, int{pc_code::ENTER});
            EXPECT_EQ(screen_probe::next_key, 2U);
            // row_text takes the row first and then the column, while cell_at takes the column
            // first.
            EXPECT_EQ(row_text(23, 74, 3), "OVR");
            bool typed = mode == TypingMode::cp437 && c.typed_in_cp437;
            EXPECT_EQ(bells_rung(), typed ? 0 : 1);
            if (typed) {
                // The character overwrites the 'a', so 225 gives the byte 0xE1 followed by "bc".
                EXPECT_EQ(result.text, std::string(1, static_cast<char>(c.character)) + "bc");
                EXPECT_EQ(offset_at_last_read(), 1);
                EXPECT_NE(row_text(1, 1, 3), "ch=");
            } else {
                EXPECT_EQ(result.text, "abc");
                EXPECT_EQ(offset_at_last_read(), 0);
                // The codes in this table have three digits and fill the number field, so no
                // padding is expected, unlike "ch=  1" for character 1.
                EXPECT_EQ(row_text(1, 1, 6), "ch=" + std::to_string(c.character));
            }
            // Without this the bell count would carry over, and an old "ch=" report would fail the
            // next case that is typed.
            reset_pc();
        }
    }
}

// The wider typing takes only characters that came as text: the keys keep
// their meaning, and ASCII is still governed by the allowed set.
TEST_F(LineEditor, TypingCodePage437LeavesKeysAndAsciiAlone) {
    typing_mode = TypingMode::cp437;
    EditResult del = run_edit("abc", 10, {key(pc_code::DEL), key(pc_code::ENTER)});
    EditResult f1 = run_edit("abc", 10, {key(pc_code::F1)});
    // The tilde is printable but not in the set "abc", so it is refused even in cp437 mode.
    // Character 1 is refused after it, and its report is the one left on the screen.
    EditResult refused = run_edit("abc", 10, {ch('~'), {1, 0}, key(pc_code::ENTER)}, "abc");
    typing_mode = TypingMode::ascii;
    EXPECT_EQ(del.text, "bc");
    EXPECT_EQ(int{f1.exit_key}, int{pc_code::F1});
    EXPECT_EQ(refused.text, "abc");
    EXPECT_EQ(row_text(1, 1, 6), "ch=  1");
}

TEST_F(LineEditor, TypingModeFromTheEnvironmentValue) {
    // clang-format off
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, true}, {"", true}, {"ascii", true}, {"cp437", true},
        {"CP437", false}, {"cp437 ", false}, {"latin1", false}, {"utf8", false},
    };
    // clang-format on
    for (const auto& [value, known] : cases) {
        // Starting from cp437 shows that null, "" and "ascii" really write ascii, and that an
        // unknown value leaves the variable untouched.
        TypingMode mode = TypingMode::cp437;
        EXPECT_EQ(typing_mode_from(value, mode), known) << (value ? value : "unset");
        if (known) {
            // The null test must come first, because a std::string cannot be built from a null
            // pointer.
            bool cp437 = value != nullptr && std::string(value) == "cp437";
            EXPECT_EQ(mode, cp437 ? TypingMode::cp437 : TypingMode::ascii);
        } else {
            EXPECT_EQ(mode, TypingMode::cp437);  // left as it was
        }
    }
}

// These keys leave from any cursor position. Left and Right leave only at the ends of the text, so
// they are covered in the key table instead.
TEST_F(LineEditor, EveryExitKeyEndsTheEdit) {
    const std::vector<KeyCode> exits = {
        pc_code::F1,     pc_code::F2,     pc_code::F3,     pc_code::F4,    pc_code::F5,
        pc_code::F6,     pc_code::F7,     pc_code::F8,     pc_code::F9,    pc_code::F10,
        pc_code::ESC,    pc_code::ALT_D,  pc_code::ALT_I,  pc_code::ALT_S, pc_code::ENTER,
        pc_code::UP,     pc_code::DOWN,   pc_code::PGUP,   pc_code::PGDN,  pc_code::CTRL_R,
        pc_code::CTRL_D, pc_code::CTRL_E, pc_code::CTRL_C, pc_code::TAB,   pc_code::BACKTAB,
    };
    for (KeyCode exit : exits) {
        // The exit key is the whole script, so the edit has to end on its first read with the text
        // unchanged.
        EditResult result = run_edit("abc", 10, {keystroke(exit)});
        EXPECT_EQ(int{result.exit_key}, int{exit});
        EXPECT_EQ(result.text, "abc");
    }
}

TEST_F(LineEditor, RejectedCharacterIsReportedTopLeft) {
    run_edit("abc", 10, {{1, 0}, key(pc_code::ENTER)});
    // The report is six cells wide, with the number right-aligned in three places. The seventh
    // character is the blank already on the screen.
    EXPECT_EQ(row_text(1, 1, 7), "ch=  1 ");
    EXPECT_EQ(cell_at(1, 1).attribute, 0x4F);
    EXPECT_EQ(bells_rung(), 1);
    run_edit("abc", 10, {{'~', 0}, key(pc_code::ENTER)}, "abc");
    EXPECT_EQ(row_text(1, 1, 7), "ch=126 ");
    // A further run checks that the refused character leaves the text as it was.
    EXPECT_EQ(run_edit("abc", 10, {{'~', 0}, key(pc_code::ENTER)}, "abc").text, "abc");
}

TEST_F(LineEditor, ShowModeDrawsTheFieldAndReadsNoKey) {
    // A waiting key makes a stray read visible: if show mode took it, the keyboard would be empty
    // at the end.
    keyboard_push({'q', 16});
    CountedString<255> value("abc");
    // An arbitrary mark, to see that show mode does not write the exit key.
    KeyCode exit_key = 77;
    // Differs from every attribute expected below, so a field drawn in the caller's colours would
    // fail.
    current_attribute = 0x1E;
    edit_line(FieldMode::show, LABEL_COLUMN, FIELD_ROW, LABEL, value, 6, exit_key, printable());
    // Six label cells, three of text, three underscores up to the capacity of 6, then two blanks.
    // The first blank belongs to the field, the second is untouched screen, as the attributes
    // below show.
    EXPECT_EQ(row_text(FIELD_ROW, LABEL_COLUMN, 14), "Name: abc___  ");
    EXPECT_EQ(cell_at(LABEL_COLUMN, FIELD_ROW).attribute, 0x0F);
    EXPECT_EQ(cell_at(VALUE_COLUMN, FIELD_ROW).attribute, 0x0F);
    EXPECT_EQ(cell_at(VALUE_COLUMN + 3, FIELD_ROW).attribute, 0x07);  // the fill is dim
    EXPECT_EQ(cell_at(VALUE_COLUMN + 6, FIELD_ROW).attribute, 0x07);  // and its blank
    EXPECT_EQ(cell_at(VALUE_COLUMN + 7, FIELD_ROW).attribute, ATTR_DEFAULT);
    // Show mode returns with the bright attribute still set, whereas an edit returns with 0x07.
    EXPECT_EQ(current_attribute, 0x0F);
    EXPECT_EQ(exit_key, 77);
    EXPECT_FALSE(keyboard_empty());
    // The OVR or INS indicator appears only when a field is edited.
    EXPECT_EQ(row_text(23, 74, 3), "   ");
}

TEST_F(LineEditor, EditModeLooksAndFinalDisplay) {
    // The fill is the value's attribute without the intensity bit 0x08: 0x4F becomes 0x47. The
    // monochrome 0x70 has no such bit, so both are equal there.
    struct SchemeCase {
        std::uint8_t mode;
        ColourScheme scheme;
        std::uint8_t value_attr;
        std::uint8_t fill_attr;
    };
    const std::vector<SchemeCase> cases = {
        {VIDEO_MODE_COLOUR, COLOUR_SCHEME, 0x4F, 0x47},
        {VIDEO_MODE_MONO, MONOCHROME_SCHEME, 0x70, 0x70},
    };
    for (const SchemeCase& c : cases) {
        reset_pc(c.mode);
        colour_scheme = c.scheme;
        run_edit("ab", 5, {key(pc_code::INS), key(pc_code::ENTER)});
        // The screen as it was when the editor asked for its first key, before Ins had any effect.
        // Checks through this reference see the edit display, while cell_at and row_text further
        // down see the screen after the return.
        const VideoMemory& editing = screen_probe::reads[0].screen;
        // Takes column and row from 1, like cell_at, and turns them into the zero-based array
        // order of row, then column.
        auto at = [&](int column, int row) { return editing.cells[row - 1][column - 1]; };
        EXPECT_EQ(at(LABEL_COLUMN, FIELD_ROW), (VideoCell{'N', 0x0F}));
        EXPECT_EQ(at(VALUE_COLUMN, FIELD_ROW), (VideoCell{'a', c.value_attr}));
        EXPECT_EQ(at(VALUE_COLUMN + 2, FIELD_ROW), (VideoCell{0xB0, c.fill_attr}));
        EXPECT_EQ(at(VALUE_COLUMN + 4, FIELD_ROW), (VideoCell{0xB0, c.fill_attr}));
        // Offset 5 equals the capacity: one blank follows the fill, in the fill's colours.
        EXPECT_EQ(at(VALUE_COLUMN + 5, FIELD_ROW), (VideoCell{' ', c.fill_attr}));
        EXPECT_EQ(at(74, 23), (VideoCell{'O', c.value_attr}));
        EXPECT_EQ(screen_probe::reads[0].cursor, (CellPosition{VALUE_COLUMN, FIELD_ROW}));
        // Ins changed the indicator; it stays after the edit.
        EXPECT_EQ(row_text(23, 74, 3), "INS");
        EXPECT_EQ(cell_at(74, 23).attribute, c.value_attr);

        // The final display replaces the edit fill with underscores and the edit colours with
        // those of show mode.
        EXPECT_EQ(row_text(FIELD_ROW, LABEL_COLUMN, 12), "Name: ab___ ");
        EXPECT_EQ(cell_at(VALUE_COLUMN, FIELD_ROW).attribute, 0x0F);
        EXPECT_EQ(cell_at(VALUE_COLUMN + 2, FIELD_ROW).attribute, 0x07);
        EXPECT_EQ(current_attribute, 0x07);  // intensity cleared at return
    }
}

TEST_F(LineEditor, EmptyLabelPutsTheValueAtTheColumn) {
    script_keys({key(pc_code::END), key(pc_code::ENTER)});
    CountedString<255> value("xy");
    KeyCode exit_key = 0;
    edit_line(FieldMode::edit, 20, 7, "", value, 4, exit_key, printable());
    // Read 1 follows End, so the cursor stands behind the two characters, at 20 + 2.
    EXPECT_EQ(screen_probe::reads[1].cursor, (CellPosition{22, 7}));
    EXPECT_EQ(row_text(7, 20, 7), "xy__   ");
}

TEST_F(LineEditor, EachKeyWritesOnlyWhatItChanged) {
    using Cells = std::vector<CellPosition>;
    auto on_row = [](std::initializer_list<int> columns) {
        Cells cells;
        for (int column : columns)
            cells.push_back({column, FIELD_ROW});
        return cells;
    };
    // A key and the cells written between its read and the next one.
    struct Step {
        Keystroke key;
        Cells written;
    };
    // "abcd" in a field of 8 starting in column 9.
    const std::vector<Step> steps = {
        {key(pc_code::RIGHT), {}},
        {ch('X'), on_row({10})},  // overwrite: the one character
        {key(pc_code::HOME), {}},
        {key(pc_code::END), {}},
        {key(pc_code::INS), {{74, 23}, {75, 23}, {76, 23}}},
        {key(pc_code::LEFT), {}},
        {ch('Y'), on_row({12, 13})},              // insert: the tail from the cursor
        {key(pc_code::DEL), on_row({13})},        // the empty tail and one fill character
        {key(pc_code::BACKSPACE), on_row({12})},  // the same, after stepping back
        {key(pc_code::HOME), {}},
        {key(pc_code::RIGHT), {}},
        {key(pc_code::RIGHT), {}},
        {key(pc_code::BACKSPACE), on_row({10, 11})},  // the tail "c" and one fill character
        {{1, 0}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {key(pc_code::ENTER), {}},
    };
    std::vector<Keystroke> keys;
    for (const Step& step : steps)
        keys.push_back(step.key);
    // The text goes from "abcd" to "aXcd" by X, "aXcYd" by the inserted Y, "aXcY" by Del and "aXc"
    // by Backspace. Home and two Rights put the cursor after the X, and the last Backspace removes
    // it, leaving "ac".
    EditResult result = run_edit("abcd", 8, keys, printable(), true);
    EXPECT_EQ(result.text, "ac");
    // One read for each step. This has to be an ASSERT, since the loop below indexes reads by
    // step.
    ASSERT_EQ(screen_probe::reads.size(), steps.size());
    // What read i reports was written by the key before it, hence steps[i - 1]. Read 0 covers the
    // first drawing and is not compared.
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(screen_probe::reads[i].written, steps[i - 1].written) << "step " << i - 1;
    // The last key writes nothing; the final display rewrites the value and
    // its fill, not the label.
    EXPECT_EQ(cells_written_since_last_read(), on_row({9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(row_text(FIELD_ROW, VALUE_COLUMN, 9), "ac______ ");
}

TEST_F(LineEditor, RewrittenTailsCarryTheTextAndTheFill) {
    // Read n shows the screen after n keys: read 2 follows Del, read 4 the inserted Z and read 6
    // Backspace. The text passes through "acd" and "aZcd" to "aZd".
    run_edit("abcd", 8,
             {key(pc_code::RIGHT), key(pc_code::DEL), key(pc_code::INS), ch('Z'),
              key(pc_code::RIGHT), key(pc_code::BACKSPACE), key(pc_code::ENTER)});
    auto row_at = [](std::size_t read) {
        const VideoMemory& screen = screen_probe::reads[read].screen;
        std::string text;
        // Nine cells: the capacity of 8 and the blank behind it.
        for (int column = VALUE_COLUMN; column < VALUE_COLUMN + 9; ++column)
            text += static_cast<char>(screen.cells[FIELD_ROW - 1][column - 1].character);
        return text;
    };
    EXPECT_EQ(row_at(2), std::string("acd") + std::string(5, EDIT_FILL) + " ");
    EXPECT_EQ(row_at(4), std::string("aZcd") + std::string(4, EDIT_FILL) + " ");
    EXPECT_EQ(row_at(6), std::string("aZd") + std::string(5, EDIT_FILL) + " ");
    EXPECT_EQ(screen_probe::reads[6].cursor, (CellPosition{VALUE_COLUMN + 2, FIELD_ROW}));
    // The fill character that Del and Backspace write after the tail is in
    // the value's colours, not dimmed as the fill drawn with the field.
    auto cell_of = [](std::size_t read, int offset) {
        return screen_probe::reads[read].screen.cells[FIELD_ROW - 1][VALUE_COLUMN - 1 + offset];
    };
    const std::uint8_t value = 0x4F;
    const std::uint8_t dim_fill = 0x47;
    // Offset 3 holds the 'd' before Del, and offset 4 is the first cell of the original fill. None
    // of these edits reaches offset 4, so it stays dim throughout.
    EXPECT_EQ(cell_of(1, 3), (VideoCell{'d', value}));
    EXPECT_EQ(cell_of(1, 4), (VideoCell{0xB0, dim_fill}));
    EXPECT_EQ(cell_of(2, 3), (VideoCell{0xB0, value}));  // written by Del
    EXPECT_EQ(cell_of(2, 4), (VideoCell{0xB0, dim_fill}));
    EXPECT_EQ(cell_of(6, 3), (VideoCell{0xB0, value}));  // written by Backspace
    EXPECT_EQ(cell_of(6, 4), (VideoCell{0xB0, dim_fill}));
}

TEST_F(LineEditor, ControlBytesOfTheTextAreGlyphsAndKeepTheCursorInStep) {
    // The literal is split because a hex escape swallows all hex digits that follow: "\x07b" would
    // be the single character 0x7B. The text has seven characters, among them bell, carriage
    // return, line feed and backspace.
    const std::string text =
        "a\x07"
        "b\x0d\x0a\x08"
        "c";
    EditResult result = run_edit(
        text, 10, {key(pc_code::END), key(pc_code::HOME), key(pc_code::DEL), key(pc_code::ENTER)});
    EXPECT_EQ(result.text, text.substr(1));
    // Seven characters, seven columns. Had the control bytes been carried out instead of drawn,
    // the cursor would not be here.
    EXPECT_EQ(screen_probe::reads[1].cursor, (CellPosition{VALUE_COLUMN + 7, FIELD_ROW}));
    const VideoMemory& before_del = screen_probe::reads[1].screen;
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(before_del.cells[FIELD_ROW - 1][VALUE_COLUMN - 1 + static_cast<int>(i)].character,
                  static_cast<std::uint8_t>(text[i]));
    // Del rewrote the tail with the control bytes in it, in place.
    EXPECT_EQ(row_text(FIELD_ROW, VALUE_COLUMN, 6), text.substr(1));
    EXPECT_EQ(screen_probe::reads[3].cursor, (CellPosition{VALUE_COLUMN, FIELD_ROW}));
}

TEST_F(LineEditor, ValueAreaPastColumn80FollowsTheConsoleWrap) {
    // The field starts in column 75 with capacity 10, so six places fit on its row and four go to
    // the next.
    script_keys({key(pc_code::END), key(pc_code::BACKSPACE), key(pc_code::BACKSPACE),
                 key(pc_code::BACKSPACE), key(pc_code::LEFT), key(pc_code::ENTER)});
    CountedString<255> value("abcdefgh");
    KeyCode exit_key = 0;
    edit_line(FieldMode::edit, 75, FIELD_ROW, "", value, 10, exit_key, printable());
    EXPECT_EQ(value.str(), "abcde");
    // End puts the cursor at offset 8, which is column 83, or column 3 of the next row. Three
    // Backspaces bring it to columns 2 and 1 and back up to column 80; Left then goes to 79.
    const std::vector<CellPosition> cursors = {
        {75, FIELD_ROW},    {3, FIELD_ROW + 1}, {2, FIELD_ROW + 1},
        {1, FIELD_ROW + 1}, {80, FIELD_ROW},    {79, FIELD_ROW},
    };
    ASSERT_EQ(screen_probe::reads.size(), cursors.size());
    for (std::size_t i = 0; i < cursors.size(); ++i)
        EXPECT_EQ(screen_probe::reads[i].cursor, cursors[i]) << "read " << i;
    // Five characters and one fill place end the first row. The other four places open the next,
    // followed by the field's blank.
    EXPECT_EQ(row_text(FIELD_ROW, 75, 6), "abcde_");
    EXPECT_EQ(row_text(FIELD_ROW + 1, 1, 6), "____  ");
}

}  // namespace
