// The keyboard end to end: Break ends a run in the middle of a retry pause,
// even one the clock would never end, and the keys typed during a pause
// reach the editing screen in order, however many; characters typed as text
// are never editing keys, and with KELMOR_TYPING=cp437 the letters of code
// page 437 are typed; an unknown KELMOR_TYPING ends the start-up; keys only
// the enhanced PC keyboard has do nothing, Ctrl wins over Alt, and Ctrl-\ is
// the Break right after an Esc; mouse reports of the old form are dropped.
#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FATAL = 99;
constexpr int EXIT_BREAK = 255;
const std::string TERM = "xterm-256color";
// Where the first file's text of record 1 is shown, 0-based, and where the
// line editor shows OVR or INS.
constexpr ScreenPosition TEXT_1 = {3, 1};
constexpr int INDICATOR_ROW = 22;
constexpr int INDICATOR_COLUMN = 73;

std::string key(const char* capability) {
    std::string bytes = terminfo_string(TERM, capability);
    EXPECT_FALSE(bytes.empty()) << capability;
    return bytes;
}

// count cells of a row from column on, as UTF-8.
std::string cells(const PtySession& session, int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string cell = session.cell(row, column + i).text;
        text += cell.empty() ? " " : cell;
    }
    return text;
}

std::string indicator(const PtySession& session) {
    return cells(session, INDICATOR_ROW, INDICATOR_COLUMN, 3);
}

// The report of a refused character at the top left: "ch=" and the code,
// right-aligned in three columns.
std::string refusal(int code) {
    std::string digits = std::to_string(code);
    return "ch=" + std::string(3 - digits.size(), ' ') + digits;
}

bool reported(const PtySession& session, int code) {
    return session.row_text(0).rfind(refusal(code), 0) == 0;
}

// --- Break and the keys typed during a retry pause --------------------------

struct BreakCase {
    const char* name;
    const char* typed;  // the bytes of the key, or nullptr for SIGINT
    const char* retry_count;
};

class BreakInAPause : public testing::TestWithParam<BreakCase> {};

// Break comes in the pause after a report line. With one try, nothing but
// the pause watches for it before the run ends; without end of tries,
// nothing but the Break ends the run.
TEST_P(BreakInAPause, EndsTheRunWith255AndTheTerminalRestored) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("PCBTEXT"));
    PtySession session(
        kelmor_options(dir.path, {"PCBTEXT"}, {{"RETRY_COUNT", GetParam().retry_count}}));
    ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED]"));
    if (GetParam().typed != nullptr)
        session.send(GetParam().typed);
    else
        session.signal(SIGINT);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
    const std::string& output = session.output();
    EXPECT_EQ(output.substr(output.size() - 4), "^C\r\n") << output;
    // No try after the Break.
    EXPECT_EQ(output.find(" DOS error", output.find(" DOS error") + 1), std::string::npos)
        << output;
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    EXPECT_TRUE(fs::is_directory(dir.file("PCBTEXT")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, BreakInAPause, testing::Values(
    BreakCase{"CtrlBackslash",          "\x1c",           "1"},
    BreakCase{"CtrlBackslashAfterKeys", "ab\x1b[A\x1c",   "1"},
    BreakCase{"CtrlBackslashEndless",   "\x1c",           "32767"},
    BreakCase{"Interrupt",              nullptr,          "1"},
    BreakCase{"InterruptEndless",       nullptr,          "32767"}),
    CaseName());
// clang-format on

// libfaketime (Debian's libfaketime), in the multiarch folder or not; empty
// when it is not installed.
std::string faketime_library() {
    const std::string name = "faketime/libfaketime.so.1";
    if (access(("/usr/lib/" + name).c_str(), R_OK) == 0) return "/usr/lib/" + name;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
        std::string path = entry.path().string() + "/" + name;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
}

// Whether a process has the library mapped: a preload that could not load
// leaves the process as it was, with no word of it.
bool has_loaded(pid_t pid, const std::string& library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string name = fs::path(library).filename().string();
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with("/" + name)) return true;
    return false;
}

// With libfaketime's fixed time the clock of the process stands still, so a
// pause, which ends by the clock, would never end by itself. That the clock
// really stands still is checked first: the library is in the process, and
// the pause outlasts its 3 seconds without a second try.
TEST(BreakInAPause, EndsOneTheClockWouldNeverEnd) {
    const std::string faketime = faketime_library();
    if (faketime.empty()) GTEST_SKIP() << "needs libfaketime";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizers' runtime need not come first for this preload.
    std::string asan_options =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    for (const char* typed : {"\x1c", "\x1b\x1c"}) {
        SCOPED_TRACE(typed[0] == '\x1c' ? "Ctrl-\\" : "Esc Ctrl-\\");
        ScratchDirectory dir;
        fs::create_directory(dir.file("PCBTEXT"));
        PtySession session(kelmor_options(dir.path, {"PCBTEXT"},
                                          {{"LD_PRELOAD", faketime},
                                           {"FAKETIME", "2026-12-25 12:00:00"},
                                           {"ASAN_OPTIONS", asan_options}}));
        ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED]"));
        ASSERT_TRUE(has_loaded(session.pid(), faketime)) << "libfaketime did not load";
        if (typed[0] == '\x1c') {
            const auto second_try = [&] {
                const std::string& output = session.output();
                return output.find(" DOS error", output.find(" DOS error") + 1) !=
                       std::string::npos;
            };
            ASSERT_FALSE(session.wait_until(second_try, 4000)) << "the clock did not stand still";
        }
        session.send(typed);
        ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS)) << "the pause went on";
        EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
        const std::string& output = session.output();
        EXPECT_EQ(output.substr(output.size() - 4), "^C\r\n") << output;
        EXPECT_EQ(output.find(" DOS error", output.find(" DOS error") + 1), std::string::npos)
            << output;
        EXPECT_TRUE(terminal_as_found(session));
    }
}

TEST(KeysInAPause, WaitForTheEditingScreenInOrder) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("PCBTEXT"));
    PtySession session(kelmor_options(dir.path, {"PCBTEXT"}, {{"RETRY_COUNT", "2"}}));
    ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED]"));
    // The second try finds a file, and the keys typed meanwhile edit it:
    // Tab to the text, two letters over its start, an arrow key, Esc.
    fs::remove(dir.file("PCBTEXT"));
    const std::string before = prompt_record('A', "old text");
    write_bytes(dir.file("PCBTEXT"), before);
    session.send("\tHi");
    session.send(key("kcuf1"));
    session.send("!");
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_OK) << session.screen_text();
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), prompt_record('A', "Hid!text"));
}

// More keys than any fixed queue of the program held (4096) are typed during
// the pause, and all of them, the Tab and the typing after them too, are
// kept for the editing screen.
TEST(KeysInAPause, AreAllKeptHoweverMany) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("PCBTEXT"));
    PtySession session(kelmor_options(dir.path, {"PCBTEXT"}, {{"RETRY_COUNT", "2"}}));
    ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED]"));
    fs::remove(dir.file("PCBTEXT"));
    write_bytes(dir.file("PCBTEXT"), prompt_record('A', "old text"));
    // Home on the code field does nothing, however often it comes.
    const int homes = 6000;
    std::string keys;
    for (int i = 0; i < homes; ++i)
        keys += key("khome");
    session.send(keys + "\tHi" + key("kcuf1") + "!\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_OK) << session.screen_text();
    EXPECT_EQ(session.bells(), 0);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), prompt_record('A', "Hid!text"));
}

// --- Text is never a key --------------------------------------------------------

// A one-record file, on the editing screen in the text field of record 1.
struct TextField {
    ScratchDirectory dir;
    std::string before = prompt_record('A', "abc");
    PtySession session;

    using Environment = std::vector<std::pair<std::string, std::string>>;
    explicit TextField(Environment environment = {})
        : session(start(dir, before, std::move(environment))) {}

    static PtyOptions start(const ScratchDirectory& dir, const std::string& bytes,
                            std::vector<std::pair<std::string, std::string>> environment) {
        write_bytes(dir.file("PCBTEXT"), bytes);
        return kelmor_options(dir.path, {"PCBTEXT"}, std::move(environment));
    }

    bool open() {
        if (!session.wait_until([&] { return editing_screen_is_up(session); })) return false;
        session.send("\t");
        return session.wait_until([&] { return session.cursor() == TEXT_1; });
    }

    std::string save() {
        session.send("\x1b");
        EXPECT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_OK);
        return read_bytes(dir.file("PCBTEXT"));
    }
};

// Characters whose code page 437 number is the key code of an editing key
// are refused as any character outside printable ASCII is, and do nothing
// else; the real keys still do their work.
TEST(TextIsNeverAKey, GlyphsAreRefusedAndDoNothingElse) {
    struct Glyph {
        const char* typed;
        int code;
        const char* never;  // what it must not do
    };
    // clang-format off
    const Glyph glyphs[] = {
        {"ß", 225, "delete as Del"},
        {"α", 224, "switch to insert as Ins"},
        {"╔", 201, "end the field as F1"},
        {"╓", 214, "move up as Up"},
        {"▀", 223, "page down as Page Down"},
        {"¥", 157, "go back as Shift-Tab"},
        {"Ñ", 165, "end the field as Alt-I"},
        // The glyphs of control codes, pasted.
        {"←", 27,  "save and leave as Esc"},
        {"♪", 13,  "move on as Enter"},
        {"○", 9,   "move on as Tab"},
        {"◘", 8,   "delete as Backspace"},
        {"☺", 1,   "pass unreported"},
        {"⌂", 127, "pass unreported"},
        {"§", 21,  "pass unreported"},
    };
    // clang-format on
    TextField field;
    ASSERT_TRUE(field.open());
    PtySession& session = field.session;
    for (const Glyph& glyph : glyphs) {
        SCOPED_TRACE(glyph.never);
        int bells = session.bells();
        session.send(glyph.typed);
        ASSERT_TRUE(session.wait_until([&] { return reported(session, glyph.code); }))
            << session.row_text(0);
        session.pump(50);
        EXPECT_EQ(session.bells(), bells + 1);
        EXPECT_EQ(session.cursor(), TEXT_1);
        EXPECT_EQ(cells(session, TEXT_1.row, TEXT_1.column, 4), "abc░");
        EXPECT_EQ(indicator(session), "OVR");
    }
    // Del and Ins as keys.
    session.send(key("kdch1"));
    session.send(key("kich1"));
    ASSERT_TRUE(session.wait_until([&] { return indicator(session) == "INS"; }));
    EXPECT_EQ(field.save(), prompt_record('A', "bc"));
}

// Past the queue's limit, which no typing reaches, the keys are dropped with
// one bell however many more come; Ctrl-\ still ends the run.
TEST(KeysInAPause, PastTheLimitAreDroppedWithOneBell) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("PCBTEXT"));
    PtySession session(kelmor_options(dir.path, {"PCBTEXT"}, {{"RETRY_COUNT", "32767"}}));
    ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED]"));
    session.send(std::string(KEYBOARD_QUEUE_LIMIT, 'x'));
    session.pump(200);
    EXPECT_EQ(session.bells(), 0);
    session.send(std::string(5000, 'y'));
    ASSERT_TRUE(session.wait_until([&] { return session.bells() > 0; }, E2E_REPORT_TIMEOUT_MS));
    session.send(std::string(5000, 'z'));
    session.pump(500);
    EXPECT_EQ(session.bells(), 1);
    session.send("\x1c");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
    EXPECT_TRUE(terminal_as_found(session));
}

// --- Keys a PC never delivers, and modifiers ---------------------------------------

// Ctrl-Up and Ctrl-Down, F11 and F12, Ctrl-Ins, Alt with an arrow: keystrokes
// only the enhanced keyboard makes, which the BIOS's function 00h discards.
// Ctrl-Up's code would be 27, Esc, and save and leave; they all do nothing,
// in every form a terminal sends them.
TEST(EnhancedKeyboardKeys, DoNothing) {
    // clang-format off
    const char* const forms[] = {
        "\x1b[1;5A", "\x1bO5A", "\x1b[5A", "\x1bOa",     // Ctrl-Up: xterm, its SS3 form, old xterm, rxvt
        "\x1b[1;5B", "\x1bO5B", "\x1b[5B", "\x1bOb",     // Ctrl-Down
        "\x1b[1;7A", "\x1b[1;6A",                       // Ctrl-Alt-Up, Ctrl-Shift-Up
        "\x1b[23~", "\x1b[24~", "\x1b[24;5~",            // F11, F12, Ctrl-F12
        "\x1b[2;5~", "\x1b[3;5~", "\x1b[2^",             // Ctrl-Ins, Ctrl-Del, rxvt's Ctrl-Ins
        "\x1b[1;3A", "\x1b[1;3H", "\x1b[6;3~",           // Alt-Up, Alt-Home, Alt-Page Down
    };
    // clang-format on
    TextField field;
    ASSERT_TRUE(field.open());
    PtySession& session = field.session;
    for (const char* form : forms)
        session.send(form);
    session.send("x");
    ASSERT_TRUE(session.wait_until([&] {
        return session.cursor() == ScreenPosition{TEXT_1.row, TEXT_1.column + 1};
    }));
    session.pump(100);
    EXPECT_FALSE(session.wait_for_exit(0)) << "Ctrl-Up ended the run";
    EXPECT_EQ(session.bells(), 0);
    EXPECT_EQ(session.row_text(0).rfind("ch=", 0), std::string::npos) << session.row_text(0);
    EXPECT_EQ(indicator(session), "OVR");
    EXPECT_EQ(field.save(), prompt_record('A', "xbc"));
}

// Ctrl with Alt is the Ctrl key, as the PC's key table gives it: Ctrl-Alt-F1
// is Ctrl-F1 (scan code 94, key code 236), not Alt-F1 (104, 246), and it is
// refused as a character no field takes; Ctrl-Alt-Left is Ctrl-Left (key
// code 1), where Alt-Left would be no key at all.
TEST(ModifiedKeys, CtrlWinsOverAlt) {
    struct Case {
        const char* bytes;
        int code;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1b[1;7P",  236},  // Ctrl-Alt-F1
        {"\x1b[15;7~", 240},  // Ctrl-Alt-F5
        {"\x1b[1;7D",  1},    // Ctrl-Alt-Left
        {"\x1b[1;8C",  2},    // Ctrl-Alt-Shift-Right
    };
    // clang-format on
    TextField field;
    ASSERT_TRUE(field.open());
    PtySession& session = field.session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int bells = session.bells();
        session.send(c.bytes);
        ASSERT_TRUE(session.wait_until([&] { return reported(session, c.code); }))
            << session.row_text(0);
        session.pump(50);
        EXPECT_EQ(session.bells(), bells + 1);
        EXPECT_EQ(session.cursor(), TEXT_1);
    }
    EXPECT_EQ(field.save(), field.before);
}

// Ctrl-\ is the Break at any moment: right after an Esc, inside a sequence
// or after one cut short, it ends the run with nothing saved, and the Esc
// before it does not save either.
TEST(CtrlBackslash, IsTheBreakAfterAnEscOrInsideASequence) {
    for (const char* typed : {"\x1b\x1c", "\x1b[M\x1c", "\x1bP\x1c", "\x1b[1;5\x1c", "x\x1b\x1c"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(typed)));
        TextField field;
        ASSERT_TRUE(field.open());
        field.session.send(typed);
        ASSERT_TRUE(field.session.wait_for_exit());
        EXPECT_EQ(field.session.exit_status().code, EXIT_BREAK);
        const std::string& output = field.session.output();
        EXPECT_NE(output.find("^C"), std::string::npos);
        EXPECT_TRUE(terminal_as_found(field.session));
        EXPECT_EQ(read_bytes(field.dir.file("PCBTEXT")), field.before);
    }
}

// --- Typing the letters of code page 437 -----------------------------------------

struct TypingCase {
    const char* name;
    std::string keys;  // typed at the start of "abc"
    std::string saved;
};

class TypingCp437 : public testing::TestWithParam<TypingCase> {};

TEST_P(TypingCp437, TypedLettersAreSavedAsTheirBytes) {
    TextField field(TextField::Environment{{"KELMOR_TYPING", "cp437"}});
    ASSERT_TRUE(field.open());
    field.session.send(GetParam().keys);
    // Let every key be read before Esc comes.
    field.session.pump(200);
    EXPECT_EQ(field.save(), prompt_record('A', GetParam().saved));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TypingCp437, testing::Values(
    TypingCase{"Letters", "äöüßéñ£", "\x84\x94\x81\xE1\x82\xA4\x9C"},
    TypingCase{"SymbolsThatShareKeyCodes", "╔α▀¥Ñ", "\xC9\xE0\xDF\x9D\xA5"},
    TypingCase{"FirstOfTheHighHalf", "Çx\u00A0", "\x80xc"},  // Ç is 128
    TypingCase{"ControlGlyphsAnd255StayRefused", "☺←\u00A0⌂x", "xbc"},
    TypingCase{"RealKeysKeepTheirWork", "ß\x1b[3~é", "\xE1\x82"}),
    CaseName());
// clang-format on

TEST(TypingCp437, ARefusedCharacterIsStillReported) {
    TextField field(TextField::Environment{{"KELMOR_TYPING", "cp437"}});
    ASSERT_TRUE(field.open());
    field.session.send("\u00A0");
    ASSERT_TRUE(field.session.wait_until(
        [&] { return field.session.row_text(0).rfind("ch=255", 0) == 0; }));
    EXPECT_EQ(field.save(), field.before);
}

TEST(TypingValue, AnUnknownOneEndsTheStartUpAndWritesNothing) {
    for (const char* value : {"latin1", "CP437", "cp437,ascii"}) {
        SCOPED_TRACE(value);
        ScratchDirectory dir;
        const std::string before = "Ashort";
        write_bytes(dir.file("PCBTEXT"), before);
        PtySession session(kelmor_options(dir.path, {"PCBTEXT"}, {{"KELMOR_TYPING", value}}));
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
        EXPECT_EQ(session.output(), std::string("Error: KELMOR_TYPING=") + value +
                                        " is not known: use KELMOR_TYPING=ascii (the default) "
                                        "or KELMOR_TYPING=cp437\r\n");
        EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
        EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), before);
    }
}

// --- Mouse reports --------------------------------------------------------------

TEST(MouseReports, OfTheOldFormAreDroppedWhole) {
    TextField field;
    ASSERT_TRUE(field.open());
    // A click at the top left and its release; a click far out, whose
    // position bytes lie beyond ASCII; then a typed letter.
    field.session.send("\x1b[M !!\x1b[M#!!");
    field.session.send("\x1b[M \xff\xc3\x1b[M#\xff\xc3");
    field.session.send("x");
    ASSERT_TRUE(field.session.wait_until([&] {
        return field.session.cursor() == ScreenPosition{TEXT_1.row, TEXT_1.column + 1};
    }));
    EXPECT_EQ(field.session.bells(), 0);
    EXPECT_EQ(field.session.row_text(0).rfind("ch=", 0), std::string::npos);
    EXPECT_EQ(field.save(), prompt_record('A', "xbc"));
}

}  // namespace
