// The prompt editing screen: the navigation table, the two rules that pass
// over fields that cannot be edited, and what the screen shows.
#include "app/edit_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/prompt_record.h"
#include "dos/memory.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_memory.h"
#include "screen_probe.h"
#include "tests/support/case_names.h"
#include "tests/support/pc_scan_codes.h"
#include "ui/console.h"
#include "ui/key_codes.h"
#include "ui/screen.h"

namespace {

using test_cases::PrintTo;

// Each test starts with blank records in both buffers and the cursor on slot 1 with record 1 at
// the top. From there a test takes a single step with navigate(), runs the whole loop through
// run_keys(), or calls the drawing functions alone. A page holds seven records of four slots each,
// 28 in all: code of the first file, code of the second, text of the first, text of the second.
// Odd slots therefore belong to the first file and even slots to the second.
class EditScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_pc();
        dos_getmem(state.files[FIRST_FILE].buffer, RECORD_BUFFER_BYTES);
        dos_getmem(state.files[SECOND_FILE].buffer, RECORD_BUFFER_BYTES);
        // Record numbers start at 1, so a fill of the whole buffer size has to begin at record 1.
        // The blanks also leave the fields without text, which RightAtEndMovesDown relies on: the
        // cursor is already at the end, and one RIGHT leaves the field.
        std::memset(record_bytes(state.files[FIRST_FILE].buffer, 1), ' ', RECORD_BUFFER_BYTES);
        std::memset(record_bytes(state.files[SECOND_FILE].buffer, 1), ' ', RECORD_BUFFER_BYTES);
        state.files[FIRST_FILE].path = "ONE";
        state.top_record = 1;
        state.current_slot = 1;
    }
    void TearDown() override {
        dos_freemem(state.files[FIRST_FILE].buffer);
        dos_freemem(state.files[SECOND_FILE].buffer);
        reset_pc();
    }

    // The second file gets a path only when files is 2. Its buffer is allocated either way, so
    // one-file tests differ in the path alone.
    void set_files(int files, int records) {
        state.files[SECOND_FILE].path = files == 2 ? "TWO" : "";
        state.record_count = static_cast<std::uint16_t>(records);
    }

    // Runs the key loop on the keys, then Esc; the state is left where Esc found it.
    void run_keys(const std::vector<KeyCode>& keys) {
        for (KeyCode key : keys)
            keyboard_push(keystroke(key));
        // Everything is queued before the loop starts, because run_edit_screen() returns only
        // after it has read the Esc.
        keyboard_push(keystroke(pc_code::ESC));
        run_edit_screen(state, "Editing: ONE");
    }

    // GoogleTest builds a new fixture object for every test, so the zeroed state is never carried
    // from one test to the next.
    EditState state{};
};

// A row gives the state before the key, the key, and the state after it. The row pairs pin the
// limits: with 50 records PGDN still moves from top 43, as 43 + 7 = 50 exists, but not from 44.
struct NavigationCase {
    const char* name;
    int files;
    int records;
    int top;
    // Slot to record: row (slot - 1) / 4, field (slot - 1) % 4, both from 0. Slot 10 is row 2,
    // field 1, so with record 5 at the top it is the second file's code of record 7.
    int slot;
    KeyCode key;
    int expected_slot;
    int expected_top;
    // The value navigate() returns. In this table it is true exactly where the top record changes,
    // since the page then has to show other records; a move within the page gives false.
    bool redraw;
};

// One row of the navigation table a case, as navigate() applies it once;
// the rows at a boundary come in pairs, one on each side of it.
// clang-format off
const NavigationCase NAVIGATION[] = {
    {"PgUpNearTop", 2, 50, 5, 10, pc_code::PGUP, 1, 1, true},
    {"PgUpFromTopSevenGoesToSlot1", 2, 50, 7, 10, pc_code::PGUP, 1, 1, true},
    {"PgUpFromTopSevenOneFile", 1, 50, 7, 10, pc_code::PGUP, 1, 1, true},
    {"PgUpFromTopEightKeepsTheSlot", 2, 50, 8, 10, pc_code::PGUP, 10, 1, true},
    {"PgUpFromTopEightOneFile", 1, 50, 8, 10, pc_code::PGUP, 10, 1, true},
    {"PgUpFarDown", 2, 50, 20, 10, pc_code::PGUP, 10, 13, true},
    {"UpBelowTopRow", 2, 50, 5, 10, pc_code::UP, 6, 5, false},
    {"UpTopRowScrolls", 2, 50, 5, 3, pc_code::UP, 3, 4, true},
    {"UpTopRowAtStart", 2, 50, 1, 3, pc_code::UP, 3, 1, false},
    {"UpFromSlot4Scrolls", 2, 50, 5, 4, pc_code::UP, 4, 4, true},
    {"UpFromSlot5ToSlot1", 2, 50, 5, 5, pc_code::UP, 1, 5, false},
    {"DownAboveBottomRow", 2, 50, 5, 10, pc_code::DOWN, 14, 5, false},
    {"DownFromSlot24ToTheBottomRow", 2, 50, 5, 24, pc_code::DOWN, 28, 5, false},
    {"DownFromSlot25Scrolls", 2, 50, 5, 25, pc_code::DOWN, 25, 6, true},
    {"DownBottomRowScrolls", 2, 50, 5, 27, pc_code::DOWN, 27, 6, true},
    {"DownBottomRowLastRecordNext", 2, 50, 43, 27, pc_code::DOWN, 27, 44, true},
    {"DownBottomRowLastRecordNextOneFile", 1, 50, 43, 27, pc_code::DOWN, 27, 44, true},
    {"DownBottomRowAtEnd", 2, 50, 44, 27, pc_code::DOWN, 27, 44, false},
    {"DownBottomRowAtEndOneFile", 1, 50, 44, 27, pc_code::DOWN, 27, 44, false},
    {"PgDnMoves", 2, 50, 5, 10, pc_code::PGDN, 10, 12, true},
    {"PgDnLastRecordOnTheNextPage", 2, 50, 43, 10, pc_code::PGDN, 10, 50, true},
    {"PgDnLastRecordOnTheNextPageOneFile", 1, 50, 43, 10, pc_code::PGDN, 10, 50, true},
    {"PgDnAtEndTwoFiles", 2, 50, 44, 10, pc_code::PGDN, 28, 44, false},
    {"PgDnAtEndOneFile", 1, 50, 44, 9, pc_code::PGDN, 27, 44, false},
    {"TabLastSlotScrolls", 2, 50, 5, 28, pc_code::TAB, 25, 6, true},
    {"EnterLastSlotScrolls", 2, 50, 5, 28, pc_code::ENTER, 25, 6, true},
    {"TabNextSlot", 2, 50, 5, 7, pc_code::TAB, 8, 5, false},
    {"TabLastSlotOneBeforeTheLastRecord", 2, 50, 49, 28, pc_code::TAB, 25, 50, true},
    {"TabLastSlotLastRecord", 2, 50, 50, 28, pc_code::TAB, 28, 50, false},
    {"BackTabFirstSlotScrolls", 2, 50, 5, 1, pc_code::BACKTAB, 4, 4, true},
    {"BackTabPreviousSlot", 2, 50, 5, 7, pc_code::BACKTAB, 6, 5, false},
    {"BackTabFirstSlotFromTopTwo", 2, 50, 2, 1, pc_code::BACKTAB, 4, 1, true},
    {"BackTabFirstSlotAtStart", 2, 50, 1, 1, pc_code::BACKTAB, 1, 1, false},
    {"EscMovesNothing", 2, 50, 5, 7, pc_code::ESC, 7, 5, false},
    {"F1MovesNothing", 2, 50, 5, 7, pc_code::F1, 7, 5, false},
};
// clang-format on

class Navigation : public EditScreen, public ::testing::WithParamInterface<NavigationCase> {};

// The key goes in through last_key and the keyboard is not used, so the rules that pass over
// fields do not act here. TabLastSlotOneBeforeTheLastRecord shows it: slot 25 with top 50 would be
// record 56 of 50, and the table still expects 25.
TEST_P(Navigation, AppliesTheTableRow) {
    const NavigationCase& c = GetParam();
    set_files(c.files, c.records);
    state.top_record = static_cast<std::int16_t>(c.top);
    state.current_slot = static_cast<std::int16_t>(c.slot);
    state.last_key = c.key;
    EXPECT_EQ(navigate(state), c.redraw);
    EXPECT_EQ(state.current_slot, c.expected_slot);
    EXPECT_EQ(state.top_record, c.expected_top);
}

INSTANTIATE_TEST_SUITE_P(Table, Navigation, ::testing::ValuesIn(NAVIGATION), CaseName());

// Sessions start at slot 1 and top 1, so the expected values can be traced by hand from the keys.
// A slot beyond the last record is left backwards, while a second-file slot in a one-file session
// is passed in the direction of travel.
struct SessionCase {
    const char* name;
    int files;
    int records;
    // With one file, three TABs go 1, 3, 5, 7, and BACKTAB from 5 passes 4 and stops on 3.
    std::vector<KeyCode> keys;
    // With three records and two files, three DOWNs reach slot 13, which would be record 4, and
    // the walk back ends on 12. With one file slot 12 cannot be edited either, so it ends on 11.
    int expected_slot;
    // For the full buffer of 819 records, 116 PGDNs bring the top from 1 to 1 + 116 * 7 = 813.
    // Another page would start at 820, so the next press goes to slot 28 and the remaining ones
    // change nothing.
    int expected_top;
};

// Whole key sequences through the loop, with the rules that pass over
// fields that cannot be edited.
// clang-format off
const SessionCase SESSIONS[] = {
    {"SingleFileTabSkipsSecondFile", 1, 50, {pc_code::TAB, pc_code::TAB, pc_code::TAB}, 7, 1},
    {"SingleFileBackTabSkipsSecondFile", 1, 50, {pc_code::TAB, pc_code::TAB, pc_code::BACKTAB}, 3, 1},
    {"TwoFilesTabVisitsEverySlot", 2, 50, {pc_code::TAB, pc_code::TAB, pc_code::TAB}, 4, 1},
    {"TabBeyondLastRecordWalksBack", 2, 3, {pc_code::DOWN, pc_code::DOWN, pc_code::TAB, pc_code::TAB, pc_code::TAB, pc_code::TAB}, 12, 1},
    {"DownBeyondLastRecordWalksBack", 2, 3, {pc_code::DOWN, pc_code::DOWN, pc_code::DOWN}, 12, 1},
    {"SingleFileDownBeyondLastRecord", 1, 3, {pc_code::DOWN, pc_code::DOWN, pc_code::DOWN}, 11, 1},
    {"TabOnSlot28ScrollsIntoBlankRow", 2, 7, {pc_code::PGDN, pc_code::TAB}, 24, 2},
    {"PgDnIntoBlankRowWalksBack", 2, 10, {pc_code::DOWN, pc_code::DOWN, pc_code::DOWN, pc_code::DOWN, pc_code::PGDN}, 12, 8},
    {"PgDnTwoFilesBottomBlank", 2, 5, {pc_code::PGDN}, 20, 1},
    {"PgDnSingleFileBottomHoldsLast", 1, 7, {pc_code::PGDN}, 27, 1},
    {"PgDnSingleFileBottomBlank", 1, 5, {pc_code::PGDN}, 19, 1},
    {"PgDnTwoFilesExactlyOnePageMore", 2, 8, {pc_code::PGDN}, 1, 8},
    {"PgDnSingleFileExactlyOnePageMore", 1, 8, {pc_code::PGDN}, 1, 8},
    {"BackTabSingleFileScrollsToText", 1, 50, {pc_code::PGDN, pc_code::BACKTAB}, 3, 7},
    {"BackTabTwoFilesScrollsToText2", 2, 50, {pc_code::PGDN, pc_code::BACKTAB}, 4, 7},
    {"LeftAtStartMovesUp", 2, 50, {pc_code::DOWN, pc_code::LEFT}, 1, 1},
    {"RightAtEndMovesDown", 2, 50, {pc_code::RIGHT}, 5, 1},
    {"UpAndBackTabAtStartStay", 2, 50, {pc_code::UP, pc_code::BACKTAB}, 1, 1},
    {"PgUpKeepsSlotFromFarDown", 2, 50, {pc_code::PGDN, pc_code::PGDN, pc_code::TAB, pc_code::PGUP, pc_code::PGUP}, 2, 1},
    {"PgUpNearTopGoesToSlot1", 2, 50, {pc_code::PGDN, pc_code::PGDN, pc_code::TAB, pc_code::PGUP, pc_code::PGUP, pc_code::PGUP}, 1, 1},
    {"PgDnToTheLastRecordOfAFullBuffer", 2, MAX_RECORDS, std::vector<KeyCode>(120, pc_code::PGDN), 28, 813},
};
// clang-format on

class Session : public EditScreen, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(Session, EndsOnTheExpectedField) {
    const SessionCase& c = GetParam();
    set_files(c.files, c.records);
    run_keys(c.keys);
    EXPECT_EQ(state.current_slot, c.expected_slot);
    EXPECT_EQ(state.top_record, c.expected_top);
    // Whatever the keys, the top record must be one that exists; blank rows may only appear below
    // it.
    EXPECT_GE(state.top_record, 1);
    EXPECT_LE(state.top_record, state.record_count);
}

INSTANTIATE_TEST_SUITE_P(Keys, Session, ::testing::ValuesIn(SESSIONS), CaseName());

// row_text() counts rows from 1 and substr() counts columns from 0, while video_get() takes column
// and row both from 0. Index 34 of row_text(1) and video_get(34, 0) are therefore the same cell.
TEST_F(EditScreen, FirstPictureShowsFrameTitleFieldsAndFooter) {
    set_files(2, 2);
    // Byte 0 of a record is the code and the text starts at byte 1. The length 6 leaves out the
    // terminating zero, so the blanks from SetUp() follow the text and show as fill after "Hello".
    std::memcpy(record_bytes(state.files[FIRST_FILE].buffer, 1), "AHello", 6);
    std::memcpy(record_bytes(state.files[SECOND_FILE].buffer, 1), "BHallo", 6);
    run_keys({});
    EXPECT_EQ(row_text(1).substr(34, 12), "Editing: ONE");
    EXPECT_EQ(video_get(34, 0).attribute, 0x0E);
    // Frame style 3 over columns 1..78, rows 2..24, in green.
    EXPECT_EQ(video_get(0, 1).character, 0xD5);
    // Counted from 0, the frame's columns are 0 to 77 and its rows 1 to 23.
    EXPECT_EQ(video_get(77, 1).character, 0xB8);
    EXPECT_EQ(video_get(0, 23).character, 0xD4);
    EXPECT_EQ(video_get(77, 23).character, 0xBE);
    EXPECT_EQ(video_get(0, 10).character, 0xB3);
    EXPECT_EQ(video_get(77, 10).character, 0xB3);
    // The mask keeps the foreground colour and ignores the background.
    EXPECT_EQ(video_get(0, 1).attribute & 0x0F, 2);
    // A record takes three rows: label and codes, first text, second text. Record 1 is on rows 3
    // to 5, record 2 starts on row 6, and the seventh starts on row 21.
    EXPECT_EQ(row_text(3).substr(1, 13), "Prompt #   1:");
    EXPECT_EQ(row_text(3).substr(29, 7), "Code: A");
    EXPECT_EQ(row_text(3).substr(49, 7), "Code: B");
    EXPECT_EQ(row_text(4).substr(1, 6), "Hello_");
    EXPECT_EQ(row_text(5).substr(1, 6), "Hallo_");
    EXPECT_EQ(row_text(6).substr(1, 13), "Prompt #   2:");
    // Record rows beyond the last record are blank.
    EXPECT_EQ(row_text(9).substr(1, 76), std::string(76, ' '));
    EXPECT_EQ(row_text(25).substr(1, 25), "UP/DOWN/TAB [move cursor]");
    EXPECT_EQ(row_text(25).substr(67, 10), "ESC [exit]");
    // The label of the field being edited is dimmed display white.
    EXPECT_EQ(video_get(1, 2).attribute, 0x07);
}

// The first drawing of all fields comes straight after the footer: the
// first record's label is the footer's yellow, dimmed. Every later label
// follows a field in white. The run starts on record 2 here, so that nothing
// draws record 1's label again before Esc.
TEST_F(EditScreen, FirstDrawingLabelFollowsTheFooterColour) {
    set_files(2, 2);
    // Slot 5 is the first field of the second record.
    state.current_slot = 5;
    run_keys({});
    EXPECT_EQ(row_text(3).substr(1, 13), "Prompt #   1:");
    // Dimming drops the intensity bit 0x08: yellow 0x0E becomes 0x06, and white 0x0F becomes the
    // 0x07 expected for record 2.
    EXPECT_EQ(video_get(1, 2).attribute, 0x06);
    EXPECT_EQ(row_text(6).substr(1, 13), "Prompt #   2:");
    EXPECT_EQ(video_get(1, 5).attribute, 0x07);
}

// Ten records fill all seven rows of the page, so the blanks checked here come from the absent
// second file and not from an absent record.
TEST_F(EditScreen, SingleFileLeavesSecondFileFieldsBlank) {
    set_files(1, 10);
    run_keys({});
    EXPECT_EQ(row_text(3).substr(49, 8), std::string(8, ' '));
    EXPECT_EQ(row_text(5).substr(1, 76), std::string(76, ' '));
}

// The top is set so that the last record lands in the seventh row. Drawing again from record 1
// over the same screen shows that "  7" replaces all three digits of "819".
TEST_F(EditScreen, RecordNumbersFitThreeColumns) {
    set_files(2, MAX_RECORDS);
    state.top_record = MAX_RECORDS - 6;
    show_all_fields(state);
    EXPECT_EQ(row_text(21).substr(1, 13), "Prompt # 819:");
    state.top_record = 1;
    show_all_fields(state);
    EXPECT_EQ(row_text(21).substr(1, 13), "Prompt #   7:");
}

// The expected columns follow 41 - length / 2 in whole numbers, but never less than 1: 10 gives
// 36, 79 gives 2, and 85 would give -1 and is held at 1.
struct TitleCase {
    int length;
    int first_column;  // 1-based column of the title's first character
};

TEST_F(EditScreen, TitleIsCentredAndLongTitlesGoOnAtRowTwo) {
    const TitleCase cases[] = {{10, 36}, {20, 31}, {78, 2}, {79, 2}, {80, 1}, {85, 1}};
    for (const TitleCase& c : cases) {
        // Without a fresh page, find('x') could meet the title of the case before.
        video_reset(VIDEO_MODE_COLOUR, ATTR_DEFAULT);
        std::string title(static_cast<std::size_t>(c.length), 'x');
        // A different last character tells the end of the title from its start.
        title.back() = 'E';
        draw_main_screen(2, 24, title);
        std::string row1 = row_text(1);
        EXPECT_EQ(row1.find('x'), static_cast<std::size_t>(c.first_column - 1)) << c.length;
        // Only length 85 gets here: 85 + 1 - 1 is 5 more than the 80 columns, so 'E' is expected
        // in the fifth column of row 2 and blanks after it, where the frame's top line would
        // otherwise be.
        if (c.length + c.first_column - 1 > SCREEN_COLUMNS) {
            int rest = c.length + c.first_column - 1 - SCREEN_COLUMNS;
            // The rest of the title and the clear to the end of the row land on row 2.
            EXPECT_EQ(video_get(rest - 1, 1).character, 'E') << c.length;
            EXPECT_EQ(video_get(rest, 1).character, ' ') << c.length;
            EXPECT_EQ(video_get(SCREEN_COLUMNS - 1, 1).character, ' ') << c.length;
        }
    }
}

TEST_F(EditScreen, EditsLandInTheBuffersAndKeepTheHiddenBytes) {
    set_files(2, 2);
    std::uint8_t* record = record_bytes(state.files[FIRST_FILE].buffer, 1);
    // These four bytes lie behind the part of the record that can be edited, so writing the text
    // field back must stop short of them.
    std::memcpy(record + 76, "WXYZ", 4);
    // The two TABs go from slot 1 over the second file's code to slot 3, the first file's text;
    // the third goes to slot 4.
    run_keys({'Q', pc_code::TAB, pc_code::TAB, 'h', 'i', pc_code::TAB, 'y', 'o'});
    EXPECT_EQ(record[0], 'Q');
    // The blank after "hi" is part of the check: the field is written back padded, with no
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 1), 3), "hi ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 76), 4), "WXYZ");
    EXPECT_EQ(std::string(
                  reinterpret_cast<char*>(record_bytes(state.files[SECOND_FILE].buffer, 1) + 1), 2),
              "yo");
}

}  // namespace
