// Fixed-width record fields: pad_string, and edit_field reading a field,
// editing it and writing every byte of it back.
#include "ui/field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen_probe.h"
#include "tests/support/case_names.h"
#include "tests/support/pc_scan_codes.h"

namespace {

using test_cases::PrintTo;

constexpr int FIELD_COLUMN = 1;
constexpr int FIELD_ROW = 10;
const std::string LABEL = "Text: ";
// The 6 is the length of LABEL and has to change with it.
constexpr int VALUE_COLUMN = FIELD_COLUMN + 6;
constexpr char GUARD = '#';

TEST(PrintableChars, AreSpaceToTilde) {
    // Fatal on purpose: the loop below indexes up to 95 and needs that many characters.
    ASSERT_EQ(PRINTABLE_CHARS.length(), 95);
    // The string is indexed from 1, so character 1 is 32, the space, and character 95 is 126, the
    // tilde.
    for (int i = 1; i <= 95; ++i)
        EXPECT_EQ(PRINTABLE_CHARS[i], 31 + i);
}

// The width is held between 0 and 80 before the text is cut or filled. Ten characters to width 100
// get 70 blanks and not 90, 90 characters to width 85 come back as 80, and width -4 acts like 0.
TEST(PadString, CutsOrFillsToTheWidthUpTo80) {
    struct PadCase {
        std::string text;
        std::int16_t width;
        std::string padded;
    };
    const std::string ten = "abcdefghij";
    // clang-format off
    const std::vector<PadCase> cases = {
        {ten, 5, "abcde"},
        {ten, 12, ten + "  "},
        {ten, 100, ten + std::string(70, ' ')},
        {ten, 10, ten},
        {ten, 0, ""},
        {ten, -4, ""},
        {"", 3, "   "},
        {std::string(90, 'x'), 85, std::string(80, 'x')},
        {"  a  ", 7, "  a    "},
    };
    // clang-format on
    for (const PadCase& c : cases)
        EXPECT_EQ(pad_string(c.text, c.width).view(), c.padded) << c.text << " to " << c.width;
}

// The tests hand edit() a field's bytes and the keys to type, and compare the bytes that come
// back. What happened on the way is read afterwards from the screen, the recorded key reads and
// the bell count.
class Field : public ::testing::Test {
  protected:
    void SetUp() override { reset_pc(); }
    void TearDown() override { reset_pc(); }

    // The field's bytes between guard bytes, so that a write past either end shows.
    std::string edit(FieldMode mode, const std::string& bytes, const std::vector<Keystroke>& keys,
                     KeyCode& exit_key) {
        std::string record = GUARD + bytes + GUARD;
        script_keys(keys);
        // The field is raw bytes with a separate length, so it starts just after the first guard
        // and may hold zero bytes.
        edit_field(mode, FIELD_COLUMN, FIELD_ROW, LABEL,
                   reinterpret_cast<std::uint8_t*>(record.data() + 1),
                   static_cast<std::int16_t>(bytes.size()), exit_key);
        EXPECT_EQ(record.front(), GUARD);
        EXPECT_EQ(record.back(), GUARD);
        return record.substr(1, bytes.size());
    }
    // For tests that do not look at the key that ended the edit.
    std::string edit(const std::string& bytes, const std::vector<Keystroke>& keys) {
        KeyCode exit_key = 0;
        return edit(FieldMode::edit, bytes, keys, exit_key);
    }
};

// Every key list must end with a key that leaves the field. That is mostly ENTER, but
// right_stops_there_too has none: two RIGHTs reach the end of "ab" and the third one leaves.
struct FieldCase {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> keys;
    std::string result;
    // Counted from 0 at the first value column. For " ab  c   " END stops at 6, just after the c,
    // and typing X moves on to 7.
    int offset_at_exit;
    // One bell for each refused key: the bytes 1 and 127 in control_bytes_cannot_be_typed give 2.
    int bells;
};

// clang-format off
const std::vector<FieldCase> FIELD_CASES = {
    {"blanks_stay_blanks", "     ", {pc_code::ENTER}, "     ", 0, 0},
    {"end_stops_after_the_last_non_blank", " ab  c   ", {pc_code::END, 'X', pc_code::ENTER}, " ab  cX  ", 7, 0},
    {"right_stops_there_too", "ab   ", {pc_code::RIGHT, pc_code::RIGHT, pc_code::RIGHT}, "ab   ", 2, 0},
    {"one_byte_field_takes_one_character_then_beeps", " ", {'a', 'b', pc_code::ENTER}, "a", 1, 1},
    {"full_field_beeps_at_every_character", "abc", {pc_code::END, 'x', 'y', pc_code::ENTER}, "abc", 3, 2},
    {"deleting_refills_with_blanks", "abcdef", {pc_code::DEL, pc_code::DEL, pc_code::ENTER}, "cdef  ", 0, 0},
    {"control_bytes_cannot_be_typed", "ab  ", {pc_code::END, 1, 127, pc_code::ENTER}, "ab  ", 2, 2},
    {"inner_blanks_are_kept", "a b   ", {pc_code::END, pc_code::BACKSPACE, pc_code::ENTER}, "a     ", 2, 0},
    {"backspace_at_the_start_beeps", "ab", {pc_code::BACKSPACE, pc_code::ENTER}, "ab", 0, 1},
};
// clang-format on

class FieldEdits : public Field, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldEdits, WrittenBackPadded) {
    const FieldCase& c = GetParam();
    // This has to come first, as it produces the key reads and bells checked below.
    EXPECT_EQ(edit(c.bytes, keys_of(c.keys)), c.result);
    // The last recorded read is the one that took the leaving key, so its cursor is the final
    // position in the field.
    EXPECT_EQ(screen_probe::reads.back().cursor.column - VALUE_COLUMN, c.offset_at_exit);
    EXPECT_EQ(bells_rung(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldEdits, ::testing::ValuesIn(FIELD_CASES), CaseName());

TEST_F(Field, ShowingLeavesTheBytesAndReadsNoKey) {
    // The explicit lengths keep the zero byte in the string. It counts as non-blank, so 8 of the
    // 10 bytes are shown and the fill covers the last two.
    const std::string bytes = std::string("a\x01\x07\x0d", 4) + " b " + std::string(1, '\0') + "  ";
    // A key is left waiting and exit_key gets an arbitrary value, so that a read or a stray
    // assignment in show mode would be noticed.
    keyboard_push({'q', 16});
    KeyCode exit_key = 5;
    EXPECT_EQ(edit(FieldMode::show, bytes, {}, exit_key), bytes);
    EXPECT_EQ(exit_key, 5);
    EXPECT_FALSE(keyboard_empty());
    EXPECT_TRUE(screen_probe::reads.empty());
    // Shown as glyphs up to the last non-blank, then the fill.
    EXPECT_EQ(row_text(FIELD_ROW, VALUE_COLUMN, 11), bytes.substr(0, 8) + "__ ");
}

TEST_F(Field, BlankFieldShowsOnlyTheFill) {
    KeyCode exit_key = 0;
    edit(FieldMode::show, "    ", {}, exit_key);
    // The eleventh character lies just past the field and must not be fill.
    EXPECT_EQ(row_text(FIELD_ROW, FIELD_COLUMN, 11), "Text: ____ ");
}

TEST_F(Field, ControlBytesAreKeptUnlessDeletedOrOverwritten) {
    // The literals are split because a hex escape takes in every hex digit after it: "\x01b" would
    // be the single byte 0x1b.
    const std::string bytes = std::string(
                                  "a\x01"
                                  "b\x07"
                                  "c\x0a",
                                  6) +
                              "    ";
    EXPECT_EQ(edit(bytes, keys_of({pc_code::END, 'd', pc_code::ENTER})), std::string("a\x01"
                                                                                     "b\x07"
                                                                                     "c\x0a"
                                                                                     "d   ",
                                                                                     10));
    // Typing overwrites: X replaces the byte 1 and the cursor moves to b. RIGHT then reaches the
    // byte 7, DEL removes it, and a blank is added at the end.
    EXPECT_EQ(
        edit(bytes, keys_of({pc_code::RIGHT, 'X', pc_code::RIGHT, pc_code::DEL, pc_code::ENTER})),
        std::string("aXbc\x0a     ", 10));
}

TEST_F(Field, WideFieldIsWrittenBackWhole) {
    // 200 bytes: text past byte 80, then blanks. Deleting near the start pulls
    // the text left; every byte after it must become a blank again.
    const std::string bytes = std::string(90, 'a') + std::string(10, 'z') + std::string(100, ' ');
    const std::string result =
        edit(bytes, keys_of({pc_code::DEL, pc_code::DEL, pc_code::DEL, pc_code::DEL, pc_code::DEL,
                             pc_code::END, '!', pc_code::ENTER}));
    EXPECT_EQ(result, std::string(85, 'a') + std::string(10, 'z') + "!" + std::string(104, ' '));

    // Filled to the last byte, then cut back to nothing.
    std::vector<KeyCode> keys(201, pc_code::DEL);
    keys.back() = pc_code::ENTER;
    EXPECT_EQ(edit(std::string(200, 'q'), keys_of(keys)), std::string(200, ' '));
}

TEST_F(Field, WidestFieldAndEmptyField) {
    // END goes behind byte 255, where x finds no room, and BACKSPACE then takes the last w.
    EXPECT_EQ(edit(std::string(255, 'w'),
                   keys_of({pc_code::END, 'x', pc_code::BACKSPACE, pc_code::ENTER})),
              std::string(254, 'w') + " ");
    // With no bytes between them the two guards are neighbours, so even a single byte written
    // would change one.
    EXPECT_EQ(edit("", keys_of({'a', pc_code::ENTER})), "");
}

}  // namespace
