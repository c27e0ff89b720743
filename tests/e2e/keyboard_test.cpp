// The keyboard end to end: Break ends a run in the middle of a retry pause,
// and the keys typed during a pause reach the editing screen in order;
// characters typed as text are never editing keys, and with
// KELMOR_TYPING=cp437 the letters of code page 437 are typed; an unknown
// KELMOR_TYPING ends the start-up; mouse reports of the old form are dropped.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/pty_harness.h"

namespace {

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

// --- Break and the keys typed during a retry pause --------------------------

struct BreakCase {
    const char* name;
    const char* typed;  // the bytes of the key, or nullptr for SIGINT
    const char* retry_count;
};

void PrintTo(const BreakCase& break_case, std::ostream* out) {
    *out << break_case.name;
}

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
    [](const auto& test_case) { return std::string(test_case.param.name); });
// clang-format on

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
    };
    // clang-format on
    TextField field;
    ASSERT_TRUE(field.open());
    PtySession& session = field.session;
    for (const Glyph& glyph : glyphs) {
        SCOPED_TRACE(glyph.never);
        int bells = session.bells();
        session.send(glyph.typed);
        const std::string report = "ch=" + std::to_string(glyph.code);
        ASSERT_TRUE(session.wait_until([&] { return session.row_text(0).rfind(report, 0) == 0; }))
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

// --- Typing the letters of code page 437 -----------------------------------------

struct TypingCase {
    const char* name;
    std::string keys;  // typed at the start of "abc"
    std::string saved;
};

void PrintTo(const TypingCase& typing_case, std::ostream* out) {
    *out << typing_case.name;
}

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
    TypingCase{"ControlGlyphsAnd255StayRefused", "☺←\u00A0⌂x", "xbc"},
    TypingCase{"RealKeysKeepTheirWork", "ß\x1b[3~é", "\xE1\x82"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });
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
