// One editing session on the terminals, locales and sizes kelmor meets: the
// picture libvterm shows must be the emulated video memory, cell by cell,
// glyph and colour, and the saved bytes those of the same session run
// in-process on the headless screen. A terminal that cannot place the
// cursor ends the run with an error and writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/edit_screen.h"
#include "app/prompt_files.h"
#include "dos/dos_layer.h"
#include "platform/host/process.h"
#include "platform/keys/key_decoder.h"
#include "platform/msdos/address_space.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/text/cp437.h"
#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/pc_reset.h"
#include "tests/support/pc_scan_codes.h"
#include "tests/support/picture.h"
#include "tests/support/program_exit.h"
#include "tests/support/pty_harness.h"
#include "ui/console.h"
#include "ui/key_codes.h"
#include "ui/screen.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_FATAL = 99;
constexpr int MATRIX_RECORDS = 30;

// --- The session -------------------------------------------------------------------

// A key as the PC keyboard gives it, and the terminal's bytes for it: a
// terminfo key capability, or the bytes themselves. A terminal without the
// capability has no such key, and the session goes on without it.
struct SessionKey {
    Keystroke keystroke;
    const char* capability;
    std::string bytes = {};
};

SessionKey text_key(char character) {
    return {{static_cast<std::uint8_t>(character), 0}, nullptr, std::string(1, character)};
}

std::vector<SessionKey> typed(const std::string& text) {
    std::vector<SessionKey> keys;
    for (char character : text)
        keys.push_back(text_key(character));
    return keys;
}

const SessionKey TAB{{9, pc::TAB}, nullptr, "\t"};
const SessionKey BACKTAB{{0, pc::TAB}, "kcbt"};
const SessionKey INS{{0, pc::INS}, "kich1"};
const SessionKey DEL{{0, pc::DEL}, "kdch1"};
const SessionKey DOWN{{0, pc::DOWN}, "kcud1"};
const SessionKey END{{0, pc::END}, "kend"};
const SessionKey HOME{{0, pc::HOME}, "khome"};
const SessionKey PAGE_DOWN{{0, pc::PGDN}, "knp"};
const SessionKey BACKSPACE{{8, pc::BACKSPACE}, "kbs"};

// Typing into codes and texts of both files, moving by Tab, Shift-Tab, the
// arrows and Page Down, scrolling by one at the bottom, an insert, a Del and
// a Backspace; it ends at the far right of the bottom record row, which a
// small terminal's view has to follow. The resize of the resize case comes
// after the first RESIZE_POINT keys.
std::vector<SessionKey> session_script() {
    std::vector<SessionKey> keys;
    auto add = [&](std::vector<SessionKey> more) {
        keys.insert(keys.end(), more.begin(), more.end());
    };
    add(typed("Q"));
    add({TAB, TAB});
    add(typed("Matrix "));
    add({DOWN, END});
    add(typed("!"));
    add({PAGE_DOWN, TAB});
    add(typed("Zwei"));
    add({HOME, INS});
    add(typed("+"));
    add({DEL, BACKTAB, TAB});
    add({DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, END});
    add(typed(" und noch viel mehr Text, bis weit nach rechts hinaus: Ende."));
    add({BACKSPACE});
    return keys;
}
constexpr std::size_t RESIZE_POINT = 19;  // after "Zwei"

// The keys a terminal type has, each with its bytes.
std::vector<SessionKey> keys_for(const std::string& term) {
    std::vector<SessionKey> keys;
    for (SessionKey key : session_script()) {
        if (key.capability != nullptr) key.bytes = terminfo_string(term, key.capability);
        if (!key.bytes.empty()) keys.push_back(key);
    }
    return keys;
}

// Records whose texts carry every byte: the shown glyphs include the box
// drawing, the accented letters and the glyphs of the control codes.
std::string matrix_file(char first_code, const std::string& word, int shift) {
    std::string bytes = numbered_records(MATRIX_RECORDS, first_code, word);
    for (int n = 3; n <= 6; ++n)
        for (int i = 0; i < TEST_SHOWN_TEXT_BYTES; ++i)
            bytes[record_start(n) + 1 + static_cast<std::size_t>(i)] =
                static_cast<char>(((n - 3) * TEST_SHOWN_TEXT_BYTES + i + shift) % 256);
    return bytes;
}

// --- The same session, headless ------------------------------------------------------

struct HeadlessRun {
    // Video memory at every key read: before key k of the script is read,
    // and last before Esc.
    std::vector<VideoMemory> pictures;
    std::string first;
    std::string second;
    bool ended_on_esc = false;
};

HeadlessRun* headless_run = nullptr;
std::vector<Keystroke> headless_keys;
std::size_t headless_next = 0;

// The terminal shows video memory as it is when the program waits for a
// key: that is the picture to compare. (The editing screen's observer comes
// later, after the line editor has shown the field it left.)
bool feed_next_key() {
    headless_run->pictures.push_back(video_memory());
    keyboard_push(headless_next < headless_keys.size() ? headless_keys[headless_next++]
                                                       : Keystroke{27, pc::ESC});
    return true;
}

void observe(const EditState& state) {
    if (state.last_key == KEY_ESC) headless_run->ended_on_esc = true;
}

// Runs kelmor's editing run in this process on copies of the files, with
// the start-up the program does, on a fresh PC.
HeadlessRun run_headless(const std::string& first, const std::string& second,
                         const std::vector<SessionKey>& keys, bool monochrome) {
    ScratchDirectory dir;
    write_bytes(dir.file("ONE"), first);
    write_bytes(dir.file("TWO"), second);
    HeadlessRun run;
    headless_run = &run;
    headless_keys.clear();
    for (const SessionKey& key : keys)
        headless_keys.push_back(key.keystroke);
    headless_next = 0;

    // Nobody looks at this screen (the PC reset installs a terminal double);
    // it stays that way for the whole process, so that the console never
    // takes the test's own terminal.
    reset_pc();
    address_space_reset();
    console_init();
    // What the terminal's colours would have chosen.
    video_memory().video_mode = monochrome ? VIDEO_MODE_MONO : VIDEO_MODE_COLOUR;
    init_dos_layer();
    init_screen();
    edit_screen_set_observer(observe);
    keyboard_set_feeder(feed_next_key);

    fs::path here = fs::current_path();
    fs::current_path(dir.path);
    try {
        edit_prompt_files("ONE", "TWO");
    } catch (const ProgramExit& exit) {
        ADD_FAILURE() << "the headless run ended with " << exit.code;
    }
    fs::current_path(here);
    keyboard_set_feeder(nullptr);
    edit_screen_set_observer(nullptr);
    process_set_exit_hook(nullptr);
    headless_run = nullptr;
    run.first = read_bytes(dir.file("ONE"));
    run.second = read_bytes(dir.file("TWO"));
    return run;
}

// --- Comparing the terminal with video memory -------------------------------------------

using Look = TerminalLook;

// Empty when the terminal shows video memory: the view of a small terminal
// is the part that holds the cursor, wherever the view has moved to; a big
// terminal shows nothing beside or below the PC screen.
std::string compare_picture(const PtySession& session, const Look& look,
                            const VideoMemory& memory) {
    ScreenPosition cursor = session.cursor();
    int view_rows = std::min(session.rows(), SCREEN_ROWS);
    int view_columns = std::min(session.columns(), SCREEN_COLUMNS);
    int top = memory.cursor_row - cursor.row;
    int left = memory.cursor_column - cursor.column;
    if (top < 0 || top > SCREEN_ROWS - view_rows || left < 0 ||
        left > SCREEN_COLUMNS - view_columns)
        return "cursor at " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) +
               " for PC cursor " + std::to_string(memory.cursor_row) + "," +
               std::to_string(memory.cursor_column);
    static std::vector<char32_t> glyphs;
    static std::string glyphs_for;
    if (glyphs_for != look.term + look.locale) {
        glyphs = expected_glyphs(look);
        glyphs_for = look.term + look.locale;
    }
    std::string problems;
    int count = 0;
    for (int row = 0; row < session.rows(); ++row)
        for (int column = 0; column < session.columns(); ++column) {
            ScreenCell shown = session.cell(row, column);
            std::string problem;
            if (row < view_rows && column < view_columns) {
                VideoCell wanted = memory.cells[top + row][left + column];
                problem = compare_cell(look, shown, glyphs[wanted.character], wanted.attribute,
                                       is_blank_byte(wanted.character));
            } else if (!shown.text.empty() && shown.text != " ") {
                problem = "outside the PC screen: " + shown.text;
            }
            if (problem.empty()) continue;
            if (++count <= 8)
                problems += "row " + std::to_string(row) + " column " + std::to_string(column) +
                            ": " + problem + "\n";
        }
    if (count > 8) problems += std::to_string(count - 8) + " more\n";
    return problems;
}

// Keypad-transmit mode by what the program wrote: smkx came last. The key
// strings of terminfo are what a terminal sends in that mode; st sends
// others outside it.
bool in_keypad_mode(const PtySession& session, const std::string& smkx, const std::string& rmkx) {
    std::size_t on = session.output().rfind(smkx);
    std::size_t off = session.output().rfind(rmkx);
    return on != std::string::npos && (off == std::string::npos || on > off);
}

// Empty when what stays on the terminal after the end is in its own pen:
// every cell below the last row with text on it, and the cursor's.
std::string cells_off_the_default_pen(const PtySession& session) {
    int last_text = -1;
    for (int row = 0; row < session.rows(); ++row)
        if (!session.row_text(row).empty()) last_text = row;
    auto off_pen = [&](int row, int column) {
        ScreenCell cell = session.cell(row, column);
        return !cell.foreground.is_default || !cell.background.is_default || cell.bold ||
               cell.reverse || cell.blink;
    };
    std::string problems;
    for (int row = last_text + 1; row < session.rows(); ++row)
        for (int column = 0; column < session.columns(); ++column)
            if (off_pen(row, column) && problems.size() < 200)
                problems +=
                    "row " + std::to_string(row) + " column " + std::to_string(column) + "\n";
    ScreenPosition cursor = session.cursor();
    if (off_pen(cursor.row, cursor.column)) problems += "the cursor's cell\n";
    return problems;
}

// --- The matrix ------------------------------------------------------------------------

struct MatrixCase {
    const char* label;
    Look look;
    int rows;
    int columns;
    int resize_rows = 0;  // a resize after RESIZE_POINT keys, to this size
    int resize_columns = 0;
    bool wraps_at_once = false;  // the terminal has no xenl, and behaves so
};

const MatrixCase MATRIX_CASES[] = {
    {"XtermDirectColour80x25", {"xterm-256color", "C.UTF-8", 16}, 25, 80},
    {"Xterm8ColoursCLocale80x24", {"xterm", "C", 8}, 24, 80},
    {"LinuxConsole132x43", {"linux", "C.UTF-8", 8}, 43, 132},
    {"ScreenCLocale60x20", {"screen", "C", 8}, 20, 60},
    {"TmuxResizedWhileEditing", {"tmux-256color", "C.UTF-8", 16}, 25, 80, 20, 60},
    // Its Ins and Del send terminfo's strings only in keypad-transmit mode.
    {"StKeypadTransmit80x24", {"st-256color", "C.UTF-8", 16}, 24, 80},
    {"Vt100Monochrome80x24", {"vt100", "C", 0}, 24, 80},
    // Writing the last column wraps at once (am without xenl, and no rmam to
    // switch it off), as on the console of a System V PC.
    {"At386WrapsAtOnce80x25", {"at386", "C.UTF-8", 8}, 25, 80, 0, 0, true},
};

class TerminalMatrix : public testing::TestWithParam<MatrixCase> {};

TEST_P(TerminalMatrix, ShowsVideoMemoryCellByCellAndSavesTheSessionsBytes) {
    const MatrixCase& c = GetParam();
    const std::string first = matrix_file('A', "English", 0);
    const std::string second = matrix_file('a', "Deutsch", 128);
    const std::vector<SessionKey> keys = keys_for(c.look.term);
    HeadlessRun headless = run_headless(first, second, keys, c.look.colours == 0);
    ASSERT_TRUE(headless.ended_on_esc);
    ASSERT_EQ(headless.pictures.size(), keys.size() + 1);
    // The session did what it was written to do.
    EXPECT_EQ(headless.first[record_start(1)], 'Q');
    EXPECT_EQ(headless.first.substr(record_start(1) + 1, 9), "Matrix  1");

    ScratchDirectory dir;
    write_bytes(dir.file("ONE"), first);
    write_bytes(dir.file("TWO"), second);
    PtyOptions options = kelmor_options(dir.path, {"ONE", "TWO"});
    options.term = c.look.term;
    options.locale = c.look.locale;
    options.rows = c.rows;
    options.columns = c.columns;
    options.wraps_at_once = c.wraps_at_once;
    PtySession session(options);
    auto shows = [&](std::size_t picture) {
        return session.wait_until(
            [&] { return compare_picture(session, c.look, headless.pictures[picture]).empty(); });
    };
    ASSERT_TRUE(shows(0)) << compare_picture(session, c.look, headless.pictures[0]);
    const std::string smkx = terminfo_string(c.look.term, "smkx");
    const std::string rmkx = terminfo_string(c.look.term, "rmkx");
    if (!smkx.empty()) {
        EXPECT_TRUE(in_keypad_mode(session, smkx, rmkx));
    }
    std::size_t sent = 0;
    if (c.resize_rows > 0) {
        for (; sent < RESIZE_POINT && sent < keys.size(); ++sent)
            session.send(keys[sent].bytes);
        ASSERT_TRUE(shows(sent)) << compare_picture(session, c.look, headless.pictures[sent]);
        // Redrawn at the new size at once, before any key.
        session.resize(c.resize_rows, c.resize_columns);
        ASSERT_TRUE(shows(sent)) << compare_picture(session, c.look, headless.pictures[sent]);
    }
    for (; sent < keys.size(); ++sent)
        session.send(keys[sent].bytes);
    ASSERT_TRUE(shows(keys.size())) << compare_picture(session, c.look, headless.pictures.back());

    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    if (!smkx.empty()) {
        EXPECT_FALSE(in_keypad_mode(session, smkx, rmkx));
    }
    EXPECT_EQ(cells_off_the_default_pen(session), "") << session.screen_text();
    EXPECT_EQ(read_bytes(dir.file("ONE")), headless.first);
    EXPECT_EQ(read_bytes(dir.file("TWO")), headless.second);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMatrix, testing::ValuesIn(MATRIX_CASES), CaseName());

// A terminal that cannot place the cursor cannot show the screen: the run
// loads, ends with an error line, and writes nothing.
TEST(TerminalMatrixDumb, EndsWithAnErrorAndWritesNothing) {
    ScratchDirectory dir;
    const std::string first = matrix_file('A', "English", 0);
    const std::string second = matrix_file('a', "Deutsch", 128);
    write_bytes(dir.file("ONE"), first);
    write_bytes(dir.file("TWO"), second);
    PtyOptions options = kelmor_options(dir.path, {"ONE", "TWO"});
    options.term = "dumb";
    options.locale = "C";
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    std::vector<std::string> lines = screen_lines(session);
    ASSERT_EQ(lines.size(), 3u) << session.screen_text();
    EXPECT_EQ(lines[0], "Loading: ONE");
    EXPECT_EQ(lines[1], "Loading: TWO");
    EXPECT_TRUE(lines[2].starts_with("Error: ")) << lines[2];
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir.path))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(read_bytes(dir.file("ONE")), first);
    EXPECT_EQ(read_bytes(dir.file("TWO")), second);
}

}  // namespace
