// Bytes from outside never act on the terminal: file names with escape
// sequences and control codes in them, prompt files that hold every byte,
// and environment variables with escapes reach the screen as harmless
// glyphs, in the "Loading: " lines, the title, the "Error: " lines and the
// DOS report lines alike. The terminal ends up in the state kelmor put it
// in, and the files round-trip unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/locale_text.h"
#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FATAL = 99;
constexpr int EXIT_TERMINATED = 128 + SIGTERM;
constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr const char* PLAIN_NAME = "PLAIN";
constexpr const char* OTHER_NAME = "OTHER";

using Environment = std::vector<std::pair<std::string, std::string>>;

// --- Prompt files that hold every byte ------------------------------------------

constexpr int HOSTILE_RECORDS = 260;
// The codes that would act on a terminal come first, on the first screen.
constexpr std::uint8_t FIRST_CODES[] = {27, 7, 8, 10, 13, 155, 0, 9, 127, 255, 14, 15, 24, 26};

// Every byte 0..255 as a code (those above first, then the rest, the order
// turned by shift), and in the shown texts and the hidden bytes; record 2's
// text is 79 bytes without a blank.
std::string every_byte_file(int shift) {
    std::vector<std::uint8_t> codes(std::begin(FIRST_CODES), std::end(FIRST_CODES));
    for (int value = 0; value < 256; ++value)
        if (std::find(codes.begin(), codes.end(), value) == codes.end())
            codes.push_back(static_cast<std::uint8_t>(value));
    std::string bytes;
    for (int n = 1; n <= HOSTILE_RECORDS; ++n) {
        std::size_t index = static_cast<std::size_t>(n - 1 + shift) % codes.size();
        bytes.push_back(static_cast<char>(codes[index]));
        for (int i = 0; i < TEST_RECORD_BYTES - 1; ++i) {
            int value = n == 2 ? '!' + i : (n * 79 + i + shift) % 256;
            bytes.push_back(static_cast<char>(value));
        }
    }
    return bytes;
}

// --- What the program may send to the terminal ---------------------------------

bool allowed_private_mode(int mode) {
    // Auto-wrap (7), the cursor's blinking and visibility (12, 25): what
    // kelmor's own terminfo strings switch.
    return mode == 7 || mode == 12 || mode == 25;
}

// kelmor switches keypad-transmit (cursor keys mode 1 and the keypad's
// Esc = and Esc >) with the cursor's visibility, on and off: there, and only
// there, the switch is its own.
std::string without_own_keypad_switches(std::string output) {
    const std::string cnorm = terminfo_string("xterm-256color", "cnorm");
    for (const char* switch_name : {"smkx", "rmkx"}) {
        const std::string own = cnorm + terminfo_string("xterm-256color", switch_name);
        for (std::size_t at = 0; (at = output.find(own, at)) != std::string::npos;)
            output.replace(at, own.size(), cnorm);
    }
    return output;
}

// Empty when every control in the output is one that kelmor's terminfo
// strings for xterm-256color produce: CSI sequences of cursor motion,
// clearing and erasing, repeating the last character (b), colours and
// modes, and the choice of character set. Text must
// be valid UTF-8 without C1 controls (utf8), or plain ASCII.
std::string foreign_controls(const std::string& all_output, bool utf8) {
    const std::string output = without_own_keypad_switches(all_output);
    auto at_offset = [&](std::size_t at) { return " at offset " + std::to_string(at); };
    for (std::size_t at = 0; at < output.size(); ++at) {
        auto byte = static_cast<unsigned char>(output[at]);
        if (byte == '\r' || byte == '\n' || byte == '\b') continue;
        if (byte == static_cast<unsigned char>(ESC)) {
            if (at + 1 >= output.size()) return "ESC at the end";
            char next = output[at + 1];
            if (next == '(') {
                if (at + 2 >= output.size() || (output[at + 2] != 'B' && output[at + 2] != '0'))
                    return "character set choice" + at_offset(at);
                at += 2;
                continue;
            }
            if (next != '[') return std::string("ESC ") + next + at_offset(at);
            std::size_t end = at + 2;
            bool private_mode = end < output.size() && output[end] == '?';
            if (private_mode) ++end;
            std::vector<int> parameters{0};
            while (end < output.size() &&
                   (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == ';')) {
                if (output[end] == ';')
                    parameters.push_back(0);
                else
                    parameters.back() = parameters.back() * 10 + (output[end] - '0');
                ++end;
            }
            if (end >= output.size()) return "unfinished CSI" + at_offset(at);
            char final = output[end];
            if (private_mode) {
                if (final != 'h' && final != 'l') return "private CSI " + std::string(1, final);
                for (int mode : parameters)
                    if (!allowed_private_mode(mode))
                        return "private mode " + std::to_string(mode) + at_offset(at);
            } else if (std::string_view("ABCDGHJKPXbdm@").find(final) == std::string_view::npos &&
                       !((final == 'h' || final == 'l') && parameters == std::vector<int>{4})) {
                return "CSI " + output.substr(at + 1, end - at) + at_offset(at);
            }
            at = end;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return "control " + std::to_string(byte) + at_offset(at);
        if (byte < 0x80) continue;
        if (!utf8) return "byte " + std::to_string(byte) + " in ASCII text" + at_offset(at);
        int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || at + static_cast<std::size_t>(length) > output.size())
            return "bad UTF-8 lead " + std::to_string(byte) + at_offset(at);
        for (int i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(output[at + static_cast<std::size_t>(i)]) & 0xC0) !=
                0x80)
                return "bad UTF-8 continuation" + at_offset(at);
        if (byte == 0xC2 && static_cast<unsigned char>(output[at + 1]) < 0xA0)
            return "C1 control in UTF-8" + at_offset(at);
        at += static_cast<std::size_t>(length - 1);
    }
    return {};
}

// What kelmor shows of a name: its CP437 text, every control a '?'. The
// hostile names come out as plain ASCII.
std::string shown_name(const std::string& name, bool utf8) {
    return locale_charset_text_to_cp437(name, utf8 ? "UTF-8" : "ANSI_X3.4-1968");
}

// The terminal is as kelmor set it, whatever the names and bytes said.
void expect_terminal_state_is_kelmors(const PtySession& session, bool utf8) {
    EXPECT_EQ(session.title(), "");
    EXPECT_FALSE(session.alternate_screen());
    EXPECT_NE(session.private_mode(1), 1);      // cursor keys mode not left on
    EXPECT_EQ(session.private_mode(1049), -1);  // alternate screen
    EXPECT_EQ(session.bells(), 0);
    EXPECT_EQ(session.output().find(BEL), std::string::npos);
    EXPECT_EQ(foreign_controls(session.output(), utf8), "");
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
}

// --- The cases ------------------------------------------------------------------

struct HostileCase {
    const char* label;
    std::string name;  // empty: plain names, the hostility is in the environment
    Environment environment = {};
    bool utf8 = true;
};

const HostileCase HOSTILE_CASES[] = {
    {"WindowTitle", "\x1b]0;pwned\x07.PCB"},
    {"AlternateScreen", "\x1b[?1049h.PCB"},
    {"CursorKeysAndKeypad", "\x1b[?1h\x1b=.PCB"},
    {"EightBitCsi",
     "\x9b"
     "31mred.PCB"},
    {"Utf8C1Csi",
     "\xc2\x9b"
     "31mred.PCB"},
    {"CursorReportRequest", "\x1b[6n\x1b[c.PCB"},
    {"DeviceControlString", "\x1bP+q544e\x1b\\.PCB"},
    {"LineControls",
     "a\rb\nc\bd\x07"
     "e.PCB"},
    {"ClearAndHome",
     "\x1b[2J\x1b[H\x1b"
     "c.PCB"},
    {"WindowTitleInTheCLocale", "\x1b]2;pwned\x07.PCB", {}, false},
    {"EscapesInPcbAndNoColor",
     "",
     {{"PCB", "/BIO\x1b]0;pwned\x07"}, {"NO_COLOR", "\x1b[?1h\x1b[?1049h"}}},
    {"EscapesInRetryCount", "", {{"RETRY_COUNT", "\x1b]0;pwned\x07"}}},
    {"JunkLang", "", {{"LANG", "C.UTF-8\x1b]0;pwned\x07"}}, false},
};

PtyOptions options_for(const HostileCase& c, const std::string& dir,
                       std::vector<std::string> arguments, Environment extra = {}) {
    // The case's own settings come first and win.
    Environment environment = c.environment;
    environment.insert(environment.end(), extra.begin(), extra.end());
    PtyOptions options = kelmor_options(dir, std::move(arguments), environment);
    for (const auto& [variable, value] : c.environment)
        if (variable == "LANG") options.locale.clear();
    if (!c.utf8 && options.locale == "C.UTF-8") options.locale = "C";
    return options;
}

class HostileBytes : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileBytes, ShowAsGlyphsAndLeaveTheTerminalAsKelmorSetIt) {
    const HostileCase& c = GetParam();
    ScratchDirectory dir;
    const std::string hostile = c.name.empty() ? std::string("HOSTILE") : c.name;
    const std::string shown = shown_name(hostile, c.utf8);
    for (char byte : shown)
        ASSERT_TRUE(byte >= ' ' && byte <= '~') << testing::PrintToString(shown);

    const std::string plain = every_byte_file(0);
    const std::string other = every_byte_file(7);
    const std::string hostile_bytes = every_byte_file(100);
    write_bytes(dir.file(PLAIN_NAME), plain);
    write_bytes(dir.file(OTHER_NAME), other);
    write_bytes(dir.file(hostile), hostile_bytes);

    // The hostile name as the first and as the second file: the "Loading: "
    // lines, the title, every screen of both files, and Esc.
    for (bool hostile_first : {true, false}) {
        SCOPED_TRACE(hostile_first ? "hostile name first" : "hostile name second");
        const std::string first = hostile_first ? hostile : PLAIN_NAME;
        const std::string second = hostile_first ? OTHER_NAME : hostile;
        PtySession session(options_for(c, dir.path, {first, second}));
        ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
            << session.screen_text();
        const std::string shown_first = hostile_first ? shown : PLAIN_NAME;
        const std::string shown_second = hostile_first ? OTHER_NAME : shown;
        EXPECT_NE(session.output().find("Loading: " + shown_first + "\r\n"), std::string::npos);
        EXPECT_NE(session.output().find("Loading: " + shown_second + "\r\n"), std::string::npos);
        EXPECT_NE(
            session.row_text(0).find("Editing: " + shown_first + "  Viewing: " + shown_second),
            std::string::npos)
            << session.row_text(0);

        const std::string page_down = terminfo_string("xterm-256color", "knp");
        for (int page = 1; page * 7 < HOSTILE_RECORDS; ++page)
            session.send(page_down);
        ASSERT_TRUE(session.wait_for_text("Prompt # " + std::to_string(HOSTILE_RECORDS) + ":"))
            << session.screen_text();
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_OK) << session.screen_text();
        expect_terminal_state_is_kelmors(session, c.utf8);
        EXPECT_EQ(read_bytes(dir.file(hostile)), hostile_bytes);
        EXPECT_EQ(read_bytes(dir.file(PLAIN_NAME)), plain);
        EXPECT_EQ(read_bytes(dir.file(OTHER_NAME)), other);
    }

    // A second file of that name that is not there.
    {
        SCOPED_TRACE("missing file");
        const std::string missing = hostile + ".missing";
        PtySession session(options_for(c, dir.path, {PLAIN_NAME, missing}));
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
        EXPECT_EQ(screen_lines(session),
                  (std::vector<std::string>{std::string("Loading: ") + PLAIN_NAME,
                                            "Loading: " + shown + ".missing",
                                            "Error: File does not exist: " + shown + ".missing"}));
        expect_terminal_state_is_kelmors(session, c.utf8);
        EXPECT_FALSE(fs::exists(dir.file(missing)));
        EXPECT_EQ(read_bytes(dir.file(PLAIN_NAME)), plain);
    }

    // A directory where the first file should be: the report of the open
    // that it refuses.
    {
        SCOPED_TRACE("directory");
        fs::create_directory(dir.file("dir"));
        fs::create_directory(dir.file("dir/" + hostile));
        Environment one_try{{"RETRY_COUNT", "1"}};
        PtySession session(options_for(c, dir.file("dir"), {hostile}, one_try));
        const std::string report =
            " DOS error [ACCESS DENIED] on file [" + shown + "] during [OPEN]";
        ASSERT_TRUE(session.wait_for_text(report)) << session.screen_text();
        // The pause after the report is not what this is about: a termination
        // request ends it, and the run, at once.
        session.signal(SIGTERM);
        ASSERT_TRUE(session.wait_for_exit());
        EXPECT_EQ(session.exit_status().code, EXIT_TERMINATED);
        EXPECT_EQ(screen_lines(session), (std::vector<std::string>{"Loading: " + shown, report}));
        expect_terminal_state_is_kelmors(session, c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBytes, testing::ValuesIn(HOSTILE_CASES), CaseName());

// A terminal type that is itself an escape sequence names no terminal: the
// run ends with its error line, and nothing but text reaches the terminal.
TEST(HostileTerminalType, EndsTheRunWithAnErrorAndSendsNoControl) {
    ScratchDirectory dir;
    const std::string plain = every_byte_file(0);
    write_bytes(dir.file(PLAIN_NAME), plain);
    PtyOptions options = kelmor_options(dir.path, {PLAIN_NAME});
    options.term = "\x1b]0;pwned\x07";
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    std::vector<std::string> lines = screen_lines(session);
    ASSERT_EQ(lines.size(), 2u) << session.screen_text();
    EXPECT_EQ(lines[0], std::string("Loading: ") + PLAIN_NAME);
    EXPECT_TRUE(lines[1].starts_with("Error: ")) << lines[1];
    EXPECT_EQ(session.output().find(ESC), std::string::npos);
    expect_terminal_state_is_kelmors(session, true);
    EXPECT_EQ(read_bytes(dir.file(PLAIN_NAME)), plain);
}

}  // namespace
