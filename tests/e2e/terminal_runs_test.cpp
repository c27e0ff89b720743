// Runs of cells alike (fill characters, frame lines, blanks) go out shorter
// where the terminal can repeat a character (rep) or erase (ech, el); the
// picture must be the same as the one painted cell by cell. Each case runs
// the same editing session twice, on the terminal type and on the same type
// with those capabilities taken out of its terminfo entry, and compares the
// two screens cell by cell after every key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/picture.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

constexpr int RUN_RECORDS = 30;
constexpr char BOX_HORIZONTAL = '\xC4';  // CP437 ─

// Texts made of runs: a line of box characters, blanks inside a text, a
// row of one letter, empty texts (all fill), plain words.
std::string runs_file(char first_code) {
    std::string bytes;
    for (int n = 1; n <= RUN_RECORDS; ++n) {
        std::string text;
        switch (n % 5) {
            case 0:
                break;
            case 1:
                text = std::string(40, BOX_HORIZONTAL) + " end";
                break;
            case 2:
                text = "word" + blanks(50) + "x";
                break;
            case 3:
                text = std::string(20, '=') + " title " + std::to_string(n);
                break;
            default:
                text = "Text " + std::to_string(n);
                break;
        }
        bytes += prompt_record(static_cast<char>(first_code + n % 26), text);
    }
    return bytes;
}

struct Key {
    const char* capability;  // nullptr: the bytes themselves
    std::string bytes = {};
};

// Every key changes what the screen shows or where its cursor is.
std::vector<Key> session_keys() {
    std::vector<Key> keys;
    auto text = [&](const std::string& typed) {
        for (char character : typed)
            keys.push_back({nullptr, std::string(1, character)});
    };
    keys.push_back({nullptr, "\t"});
    keys.push_back({nullptr, "\t"});
    text("ab");
    keys.push_back({"knp"});
    keys.push_back({"knp"});
    // To the first field, and back by one prompt to its second text.
    for (int i = 0; i < 3; ++i)
        keys.push_back({"kcbt"});
    text("   zz");
    keys.push_back({"kbs"});
    for (int i = 0; i < 8; ++i)
        keys.push_back({"kcud1"});
    keys.push_back({"kpp"});
    return keys;
}

struct RunsCase {
    const char* label;
    const char* term;
    std::string locale;
    int rows;
    int columns;
    std::vector<std::pair<std::string, std::string>> environment = {};
};

const RunsCase RUNS_CASES[] = {
    {"XtermUtf8", "xterm-256color", "C.UTF-8", 25, 80},
    // Line drawing repeated inside the alternate character set.
    {"XtermLineDrawing", "xterm-256color", "C", 25, 80},
    // Reverse video and pens without colours.
    {"XtermMonochrome", "xterm-256color", "C.UTF-8", 25, 80, {{"NO_COLOR", "1"}}},
    // The row reaches the terminal's edge: el there, nothing past it on the
    // wide one.
    {"XtermSmall", "xterm-256color", "C.UTF-8", 20, 60},
    {"XtermWide", "xterm-256color", "C.UTF-8", 43, 132},
    // Erasing without rep.
    {"Linux", "linux", "C.UTF-8", 25, 80},
};

class TerminalRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(TerminalRuns, ShowTheSamePictureAsCellByCellInFewerBytes) {
    const RunsCase& c = GetParam();
    ScratchDirectory types;
    const std::string plain_name = std::string("kelmor-plain-") + c.term;
    ASSERT_TRUE(compile_terminal_type(types, c.term, plain_name, "painted cell by cell",
                                      "rep@, ech@, el@, "));

    ScratchDirectory shortened_dir;
    ScratchDirectory plain_dir;
    for (const ScratchDirectory* dir : {&shortened_dir, &plain_dir}) {
        write_bytes(dir->file("ONE"), runs_file('A'));
        write_bytes(dir->file("TWO"), runs_file('a'));
    }
    auto options_for = [&](const ScratchDirectory& dir, bool plain) {
        PtyOptions options = kelmor_options(dir.path, {"ONE", "TWO"}, c.environment);
        options.term = plain ? plain_name : c.term;
        options.locale = c.locale;
        options.rows = c.rows;
        options.columns = c.columns;
        if (plain) options.environment.push_back({"TERMINFO", types.file("terminfo")});
        return options;
    };
    PtySession shortened(options_for(shortened_dir, false));
    PtySession plain(options_for(plain_dir, true));

    // After each key both show its effect, the same way; the screen before
    // the key does not count.
    std::string last_picture;
    auto agree = [&] { return wait_until_alike(shortened, plain, last_picture); };
    ASSERT_TRUE(agree()) << screen_differences(shortened, plain);
    for (const Key& key : session_keys()) {
        std::string bytes =
            key.capability != nullptr ? terminfo_string(c.term, key.capability) : key.bytes;
        ASSERT_FALSE(bytes.empty()) << key.capability;
        shortened.send(bytes);
        plain.send(bytes);
        ASSERT_TRUE(agree()) << "after " << (key.capability ? key.capability : key.bytes) << ": "
                             << screen_differences(shortened, plain);
    }
    // The runs did go out shorter.
    EXPECT_LT(shortened.output().size(), plain.output().size());

    // The screen cleared on the way out, the last picture left standing.
    for (PtySession* session : {&shortened, &plain}) {
        session->send("\x1b");
        ASSERT_TRUE(session->wait_for_exit());
        EXPECT_EQ(session->exit_status().code, 0);
    }
    EXPECT_EQ(screen_differences(shortened, plain), "");
    EXPECT_EQ(read_bytes(shortened_dir.file("ONE")), read_bytes(plain_dir.file("ONE")));
    EXPECT_EQ(read_bytes(shortened_dir.file("TWO")), read_bytes(plain_dir.file("TWO")));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalRuns, testing::ValuesIn(RUNS_CASES), CaseName());

}  // namespace
