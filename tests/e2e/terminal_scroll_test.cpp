// A screen that moves by a prompt is moved by the terminal (a scroll region,
// or rows inserted and deleted) and a blank rest of the screen erased at
// once; the picture must be the one painted without any of that. Each case
// runs one session twice, on the terminal type and on the same type with
// its scrolling and erasing capabilities taken out, and compares the two
// screens cell by cell after every key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/picture.h"
#include "tests/support/pty_harness.h"

namespace {

constexpr int SCROLL_RECORDS = 60;

// Neighbouring prompts share no text, as in a real prompt file: a moved
// row is found only where it went.
std::string scroll_file(char first_code, const std::string& word) {
    std::string bytes;
    for (int n = 1; n <= SCROLL_RECORDS; ++n) {
        std::string text = word + " " + std::to_string(n);
        for (int k = 0; k < n % 7; ++k)
            text += " " + std::string(static_cast<std::size_t>(1 + (n + k) % 5),
                                      static_cast<char>('a' + (n * 3 + k) % 26));
        if (n % 9 == 0) text += " \x8e\x99\x9a \xc4\xc4\xc4";  // Ä Ö Ü ───
        bytes += prompt_record(static_cast<char>(first_code + n % 26), text);
    }
    return bytes;
}

// A key by its terminfo capability, or the bytes themselves; the bytes also
// stand in for a key the entry lacks (vt100 has no Shift-Tab or Page Down
// of its own, and kelmor reads the ANSI ones on any terminal).
struct Key {
    const char* capability;
    std::string bytes;
};

// Down past the bottom row and Up past the top many times in a row, Tab
// past the last field and Shift-Tab past the first, typing between scrolls,
// and the end of the file. A key that changes nothing comes last in a row
// of its own kind, so that every key changes the picture.
std::vector<Key> session_keys() {
    std::vector<Key> keys;
    auto repeat = [&](const char* capability, const std::string& bytes, int times) {
        for (int i = 0; i < times; ++i)
            keys.push_back({capability, bytes});
    };
    auto text = [&](const std::string& typed) {
        for (char character : typed)
            keys.push_back({nullptr, std::string(1, character)});
    };
    repeat(nullptr, "\t", 2);
    repeat("kcud1", "\x1b[B", 14);  // seven on the screen, then by one prompt
    text("ab");
    repeat("kcud1", "\x1b[B", 3);
    text("c");
    repeat("kcuu1", "\x1b[A", 16);  // back up past the top
    repeat(nullptr, "\t", 34);      // past the last field of the screen
    text("x");
    repeat("kcbt", "\x1b[Z", 36);  // and back past the first
    keys.push_back({"knp", "\x1b[6~"});
    repeat("kcuu1", "\x1b[A", 3);
    repeat("kcud1", "\x1b[B", 9);
    return keys;
}

struct ScrollCase {
    const char* label;
    const char* term;
    int rows;
    int columns;
    int resize_rows = 0;  // a resize half way, to this size
    int resize_columns = 0;
};

void PrintTo(const ScrollCase& scroll_case, std::ostream* out) {
    *out << scroll_case.label;
}

// clang-format off
const ScrollCase SCROLL_CASES[] = {
    {"Xterm80x25",            "xterm-256color", 25, 80},
    // The view is smaller than the screen and follows the cursor.
    {"Xterm80x24",            "xterm-256color", 24, 80},
    {"Xterm60x20",            "xterm-256color", 20, 60},
    // Wider than the screen: rows are not the painter's alone to move.
    {"Xterm132x43",           "xterm-256color", 43, 132},
    {"Linux",                 "linux",          25, 80},
    {"Tmux",                  "tmux-256color",  25, 80},
    // A region scrolled by ind and ri alone.
    {"Vt100",                 "vt100",          24, 80},
    // No region: rows deleted and inserted in pairs; wraps at once (am, no xenl).
    {"Ansi",                  "ansi",           25, 80},
    {"TmuxResizedMidScroll",  "tmux-256color",  25, 80, 20, 60},
};
// clang-format on

class TerminalScroll : public testing::TestWithParam<ScrollCase> {};

TEST_P(TerminalScroll, ShowsTheSamePictureAsPaintingEveryRow) {
    const ScrollCase& c = GetParam();
    ScratchDirectory types;
    const std::string plain_name = std::string("kelmor-unscrolled-") + c.term;
    ASSERT_TRUE(compile_terminal_type(types, c.term, plain_name,
                                      "without scrolling or erasing the screen",
                                      "csr@, ind@, ri@, indn@, rin@, il@, dl@, il1@, dl1@, ed@, "));

    ScratchDirectory scrolled_dir;
    ScratchDirectory plain_dir;
    for (const ScratchDirectory* dir : {&scrolled_dir, &plain_dir}) {
        write_bytes(dir->file("ONE"), scroll_file('A', "English"));
        write_bytes(dir->file("TWO"), scroll_file('a', "Deutsch"));
    }
    auto options_for = [&](const ScratchDirectory& dir, bool plain) {
        PtyOptions options = kelmor_options(dir.path, {"ONE", "TWO"});
        options.term = plain ? plain_name : c.term;
        options.rows = c.rows;
        options.columns = c.columns;
        if (plain) options.environment.push_back({"TERMINFO", types.file("terminfo")});
        return options;
    };
    PtySession scrolled(options_for(scrolled_dir, false));
    PtySession plain(options_for(plain_dir, true));

    // After each key both show its effect, the same way; the screen before
    // the key does not count.
    std::string last_picture;
    auto agree = [&] { return wait_until_alike(scrolled, plain, last_picture); };
    ASSERT_TRUE(agree()) << screen_differences(scrolled, plain);
    const std::vector<Key> keys = session_keys();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Key& key = keys[k];
        std::string bytes =
            key.capability != nullptr ? terminfo_string(c.term, key.capability) : key.bytes;
        if (bytes.empty()) bytes = key.bytes;
        if (c.resize_rows > 0 && k == keys.size() / 2) {
            scrolled.resize(c.resize_rows, c.resize_columns);
            plain.resize(c.resize_rows, c.resize_columns);
            last_picture.clear();
            ASSERT_TRUE(agree()) << "after the resize: " << screen_differences(scrolled, plain);
        }
        scrolled.send(bytes);
        plain.send(bytes);
        ASSERT_TRUE(agree()) << "key " << k << " ("
                             << (key.capability != nullptr ? key.capability : key.bytes)
                             << "): " << screen_differences(scrolled, plain);
    }
    // Where the view is all of the terminal's width, the moves did go out
    // shorter.
    if (c.columns <= 80) {
        EXPECT_LT(scrolled.output().size(), plain.output().size());
    }

    for (PtySession* session : {&scrolled, &plain}) {
        session->send("\x1b");
        ASSERT_TRUE(session->wait_for_exit());
        EXPECT_EQ(session->exit_status().code, 0);
    }
    // The last picture is the same; below it, the terminal with ed has its
    // blanks back in its own pen, which the other cannot erase to.
    EXPECT_EQ(scrolled.screen_text(), plain.screen_text());
    EXPECT_EQ(scrolled.cursor(), plain.cursor());
    EXPECT_EQ(read_bytes(scrolled_dir.file("ONE")), read_bytes(plain_dir.file("ONE")));
    EXPECT_EQ(read_bytes(scrolled_dir.file("TWO")), read_bytes(plain_dir.file("TWO")));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScroll, testing::ValuesIn(SCROLL_CASES),
                         [](const testing::TestParamInfo<ScrollCase>& param_info) {
                             return std::string(param_info.param.label);
                         });

}  // namespace
