// The key decoder: terminal key strings of real terminfo entries, xterm's
// modifier forms, Esc and Alt, text in the terminal's character set, and the
// sequences that are no key at all.
#include "platform/keys/key_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/terminfo.h"
#include "tests/support/pc_scan_codes.h"

// Last: it defines a macro for every capability name.
// clang-format off
#include <term.h>
// clang-format on

namespace {

using Keys = std::vector<Keystroke>;

constexpr int SETUPTERM_OK = 0;  // curses.h would call it OK

constexpr Keystroke ESC_KEY = {27, pc::ESC};
constexpr Keystroke ENTER_KEY = {13, pc::ENTER};
constexpr Keystroke BACKSPACE_KEY = {8, pc::BACKSPACE};
constexpr Keystroke X_KEY = {'x', 45};

constexpr Keystroke scan(std::uint8_t code) {
    return {0, code};
}

KeyDecoder make_decoder(const std::vector<KeySequence>& terminal_keys = {},
                        KeyInputEncoding encoding = KeyInputEncoding::utf8,
                        std::uint8_t backspace = 0x7F) {
    KeyDecoder decoder;
    key_decoder_init(decoder, terminal_keys, encoding, backspace);
    return decoder;
}

Keys keys_of(const std::vector<DecodedInput>& inputs) {
    Keys keys;
    for (const DecodedInput& input : inputs) {
        EXPECT_FALSE(input.ctrl_break);
        keys.push_back(input.key);
    }
    return keys;
}

// Feeds each piece without a pause between them, then lets the wait run out.
Keys decode(KeyDecoder& decoder, const std::vector<std::string>& pieces) {
    std::vector<DecodedInput> out;
    for (const std::string& piece : pieces)
        key_decoder_feed(decoder, piece, out);
    key_decoder_timeout(decoder, out);
    EXPECT_FALSE(key_decoder_waiting(decoder));
    return keys_of(out);
}

Keys decode(const std::string& bytes) {
    KeyDecoder decoder = make_decoder();
    return decode(decoder, {bytes});
}

std::string describe(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            text += "\\e";
        } else if (byte < 0x20 || byte >= 0x7F) {
            text += "\\x" + std::to_string(byte);
        } else {
            text += c;
        }
    }
    return text;
}

// Every key the program uses, as three common terminals' entries send it,
// decodes with the terminal's own strings and with the built-in forms alone.
TEST(KeyDecoder, TerminfoKeysOfCommonTerminals) {
    struct Capability {
        const char* name;
        Keystroke key;
    };
    const Capability CAPABILITIES[] = {
        {"kcuu1", scan(pc::UP)},    {"kcud1", scan(pc::DOWN)}, {"kcub1", scan(pc::LEFT)},
        {"kcuf1", scan(pc::RIGHT)}, {"khome", scan(pc::HOME)}, {"kend", scan(pc::END)},
        {"kpp", scan(pc::PGUP)},    {"knp", scan(pc::PGDN)},   {"kich1", scan(pc::INS)},
        {"kdch1", scan(pc::DEL)},   {"kf1", scan(pc::F1)},     {"kf2", scan(pc::F2)},
        {"kf3", scan(pc::F3)},      {"kf4", scan(pc::F4)},     {"kf5", scan(pc::F5)},
        {"kf6", scan(pc::F6)},      {"kf7", scan(pc::F7)},     {"kf8", scan(pc::F8)},
        {"kf9", scan(pc::F9)},      {"kf10", scan(pc::F10)},   {"kcbt", scan(pc::TAB)},
        {"kbs", BACKSPACE_KEY},
    };
    int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_fd, 0);
    for (const char* terminal : {"xterm-256color", "linux", "screen"}) {
        int error = 0;
        ASSERT_EQ(setupterm(terminal, null_fd, &error), SETUPTERM_OK) << terminal;
        std::vector<KeySequence> own = terminfo_key_sequences();
        std::uint8_t backspace = terminfo_backspace_byte();
        EXPECT_GE(own.size(), 20u) << terminal;
        for (const Capability& cap : CAPABILITIES) {
            const char* value = tigetstr(cap.name);
            ASSERT_NE(value, nullptr) << terminal << " " << cap.name;
            ASSERT_NE(value, reinterpret_cast<const char*>(-1));
            std::string bytes = value;
            KeyDecoder with_terminfo = make_decoder(own, KeyInputEncoding::utf8, backspace);
            EXPECT_EQ(decode(with_terminfo, {bytes + "x"}), (Keys{cap.key, X_KEY}))
                << terminal << " " << cap.name << " " << describe(bytes);
            KeyDecoder built_in = make_decoder({}, KeyInputEncoding::utf8, backspace);
            EXPECT_EQ(decode(built_in, {bytes}), Keys{cap.key})
                << terminal << " built in " << cap.name << " " << describe(bytes);
        }
        del_curterm(cur_term);
    }
    close(null_fd);
}

TEST(KeyDecoder, TerminfoBackspaceByte) {
    int null_fd = open("/dev/null", O_WRONLY);
    int error = 0;
    // vt52's Backspace key sends ^H.
    ASSERT_EQ(setupterm("vt52", null_fd, &error), SETUPTERM_OK);
    EXPECT_EQ(terminfo_backspace_byte(), 0x08);
    del_curterm(cur_term);
    ASSERT_EQ(setupterm("xterm-256color", null_fd, &error), SETUPTERM_OK);
    EXPECT_EQ(terminfo_backspace_byte(), 0x7F);
    del_curterm(cur_term);
    close(null_fd);
}

// The forms xterm, rxvt, the Linux console and tmux send; each case is
// followed by an "x" that must come through untouched.
TEST(KeyDecoder, KeySequences) {
    struct Case {
        const char* bytes;
        Keys keys;
    };
    const Case CASES[] = {
        {"\x1b[A", {scan(pc::UP)}},
        {"\x1bOB", {scan(pc::DOWN)}},
        {"\x1b[1~", {scan(pc::HOME)}},
        {"\x1b[7~", {scan(pc::HOME)}},
        {"\x1b[8~", {scan(pc::END)}},
        {"\x1b[3~", {scan(pc::DEL)}},
        {"\x1b[21~", {scan(pc::F10)}},
        {"\x1b[[E", {scan(pc::F1 + 4)}},
        {"\x1b[Z", {scan(pc::TAB)}},
        {"\x1b\t", {scan(pc::TAB)}},
        // st outside keypad-transmit mode; plain CSI P is no F1 (only its
        // modifier forms are).
        {"\x1b[4h", {scan(pc::INS)}},
        {"\x1b[P", {scan(pc::DEL)}},
        {"\x1b[H", {scan(pc::HOME)}},
        // Ctrl with the cursor keys.
        {"\x1b[1;5F", {scan(pc::CTRL_END)}},
        {"\x1b[1;5H", {scan(pc::CTRL_HOME)}},
        {"\x1b[5;5~", {scan(pc::CTRL_PGUP)}},
        {"\x1b[6;5~", {scan(pc::CTRL_PGDN)}},
        {"\x1b[1;5D", {scan(pc::CTRL_LEFT)}},
        {"\x1b[1;5C", {scan(pc::CTRL_RIGHT)}},
        {"\x1b[1;6F", {scan(pc::CTRL_END)}},   // Ctrl-Shift is Ctrl
        {"\x1b[1;7D", {scan(pc::CTRL_LEFT)}},  // Ctrl-Alt is Ctrl
        {"\x1b[6;7~", {scan(pc::CTRL_PGDN)}},
        {"\x1b[1;8P", {scan(pc::CTRL_F1)}},
        {"\x1b[5D", {scan(pc::CTRL_LEFT)}},  // older xterm
        {"\x1bO5D", {scan(pc::CTRL_LEFT)}},
        {"\x1b[8^", {scan(pc::CTRL_END)}},  // rxvt
        {"\x1b[5^", {scan(pc::CTRL_PGUP)}},
        {"\x1bOd", {scan(pc::CTRL_LEFT)}},
        // Shift with a cursor key is the key itself.
        {"\x1b[1;2A", {scan(pc::UP)}},
        {"\x1b[3;2~", {scan(pc::DEL)}},
        {"\x1b[2$", {scan(pc::INS)}},
        {"\x1b[a", {scan(pc::UP)}},
        // F-keys with Shift, Ctrl, Alt.
        {"\x1b[1;2P", {scan(pc::SHIFT_F1)}},
        {"\x1bO2Q", {scan(pc::SHIFT_F1 + 1)}},
        {"\x1b[15;5~", {scan(pc::CTRL_F1 + 4)}},
        {"\x1b[21;3~", {scan(pc::ALT_F1 + 9)}},
        {"\x1b\x1bOP", {scan(pc::ALT_F1)}},
        // The application keypad types its characters.
        {"\x1bOM", {ENTER_KEY}},
        {"\x1bOp", {{'0', 82}}},
        {"\x1bOk", {{'+', 78}}},
        // Keys only the enhanced keyboard has, which INT 16h function 00h
        // drops (Ctrl-Up is 141 there: as a key code, 27, Esc), in every form.
        {"\x1b[1;5A", {}},
        {"\x1b[1;5B", {}},
        {"\x1b[5A", {}},
        {"\x1bO5A", {}},
        {"\x1bO5B", {}},
        {"\x1bOa", {}},  // rxvt
        {"\x1bOb", {}},
        {"\x1b[1;7A", {}},
        {"\x1b[1;6B", {}},
        {"\x1b[2;5~", {}},
        {"\x1b[3;5~", {}},
        {"\x1b[2^", {}},
        {"\x1b[3^", {}},
        {"\x1b[23~", {}},
        {"\x1b[24;5~", {}},
        {"\x1b[1;3D", {}},
        {"\x1b[5;3~", {}},
        // Keys the PC has no code for, and sequences that are no key.
        {"\x1b[1;3A", {}},
        {"\x1b\x1b[A", {}},
        {"\x1b[1;5;7A", {}},
        {"\x1b[1:5A", {}},
        {"\x1b[1;99A", {}},
        {"\x1b[?1;2c", {}},
        {"\x1b[<0;10;5M", {}},
        {"\x1b[M !!", {}},        // an X10 mouse report: a click at the top left
        {"\x1b[M#\xff\xc3", {}},  // and its release far out, bytes beyond ASCII
        {"\x1b[MaM[", {}},        // a wheel, bytes that would start keys
        {"\x1b[200~", {}},
        {"\x1b[I", {}},
        {"\x1b[27;5;13~", {}},
        {"\x1b[13u", {}},
        {"\x1b[ q", {}},
        {"\x1bOE", {}},
        {"\x1b[[Z", {}},
        {"\x1b]11;rgb:0000/0000/0000\x07", {}},
        {"\x1b]0;title\x1b\\", {}},
        {"\x1bP1$r0m\x1b\\", {}},
        {"\x1b_payload\x1b\\", {}},
    };
    for (const Case& c : CASES) {
        Keys expected = c.keys;
        expected.push_back(X_KEY);
        EXPECT_EQ(decode(std::string(c.bytes) + "x"), expected) << describe(c.bytes);
    }
}

TEST(KeyDecoder, EscAloneComesAfterTheWait) {
    KeyDecoder decoder = make_decoder();
    std::vector<DecodedInput> out;
    key_decoder_feed(decoder, "\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(key_decoder_waiting(decoder));
    key_decoder_timeout(decoder, out);
    EXPECT_EQ(keys_of(out), Keys{ESC_KEY});
    EXPECT_FALSE(key_decoder_waiting(decoder));
    // Twice in a row, then a sequence.
    EXPECT_EQ(decode("\x1b\x1b"), (Keys{ESC_KEY, ESC_KEY}));
    EXPECT_EQ(decode("\x1b\x1bx"), (Keys{ESC_KEY, scan(45)}));
}

TEST(KeyDecoder, EscWithACharacterIsAlt) {
    struct Case {
        const char* bytes;
        Keys keys;
    };
    const Case CASES[] = {
        {"\x1bi", {scan(23)}},
        {"\x1bI", {scan(23)}},
        {"\x1bs", {scan(31)}},
        {"\x1b"
         "d",
         {scan(32)}},
        {"\x1bq", {scan(16)}},
        {"\x1bm", {scan(50)}},
        {"\x1b"
         "1",
         {scan(120)}},
        {"\x1b"
         "9",
         {scan(128)}},
        {"\x1b"
         "0",
         {scan(129)}},
        {"\x1b-", {scan(130)}},
        {"\x1b=", {scan(131)}},
        // Esc O and Esc P also begin sequences: Alt only when nothing follows.
        {"\x1bO", {scan(24)}},
        {"\x1bP", {scan(25)}},
        {"\x1b[", {}},
        // Alt with keys the PC lacks: nothing, and above all no Esc.
        {"\x1b.", {}},
        {"\x1b\x7f", {}},
        {"\x1b\r", {}},
        {"\x1b ", {}},
        // Alt with a character beyond ASCII types the character.
        {"\x1b\xc3\xa9", {{130, 0}}},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(decode(c.bytes), c.keys) << describe(c.bytes);
}

TEST(KeyDecoder, ControlKeysAndText) {
    struct Case {
        const char* bytes;
        Keys keys;
    };
    const Case CASES[] = {
        {"\r", {ENTER_KEY}},
        {"\t", {{9, pc::TAB}}},
        {"\x7f", {BACKSPACE_KEY}},
        {"\x08", {{8, 35}}},  // Ctrl-H: still character 8
        {"\x03", {{3, 46}}},
        {"\x1a", {{26, 44}}},
        {"\x12", {{18, 19}}},
        {"\x04\x05", {{4, 32}, {5, 18}}},
        {"a Z~", {{'a', 30}, {' ', 57}, {'Z', 44}, {'~', 41}}},
        {"0", {{'0', 11}}},
        {"é", {{130, 0}}},
        {"ü╔", {{129, 0}, {201, 0}}},
        {"\xc2\xa0", {{255, 0}}},
        // Characters CP437 lacks; the glyphs of control codes come as
        // characters typed by their number (scan code 0), to be refused.
        {"€", {}},
        {"←☺⌂", {{27, 0}, {1, 0}, {127, 0}}},
        {"\xc2\x9b", {}},
        // Bytes that are not UTF-8: the byte that breaks a character counts.
        {"\xff", {}},
        {"\xc3"
         "A",
         {{'A', 30}}},
        {"\xe2\x95\x1b[A", {scan(pc::UP)}},
        {"\xed\xa0\x80", {}},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(decode(c.bytes), c.keys) << describe(c.bytes);
    EXPECT_EQ(decode(std::string("a\0b", 3)), (Keys{{'a', 30}, {'b', 48}}));
}

TEST(KeyDecoder, BackspaceByteOfTheTerminal) {
    KeyDecoder caret_h = make_decoder({}, KeyInputEncoding::utf8, 0x08);
    EXPECT_EQ(decode(caret_h, {"\x08\x7f"}), (Keys{BACKSPACE_KEY, BACKSPACE_KEY}));
    KeyDecoder odd = make_decoder({}, KeyInputEncoding::utf8, 'a');
    EXPECT_EQ(decode(odd, {"a\x7f"}), (Keys{{'a', 30}, BACKSPACE_KEY}));
}

TEST(KeyDecoder, CtrlBackslashIsBreak) {
    KeyDecoder decoder = make_decoder();
    std::vector<DecodedInput> out;
    key_decoder_feed(decoder,
                     "a\x1c"
                     "b",
                     out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[0].ctrl_break);
    EXPECT_TRUE(out[1].ctrl_break);
    EXPECT_FALSE(out[2].ctrl_break);
}

// Ctrl-\ ends any sequence being read: what came before it counts as cut
// short (as when the wait runs out), then the Break, then what follows.
TEST(KeyDecoder, CtrlBackslashEndsASequence) {
    struct Case {
        std::string bytes;
        Keys before;
    };
    const Case CASES[] = {
        {"\x1b", {ESC_KEY}},
        {"\x1b\x1b", {ESC_KEY, ESC_KEY}},
        {"\x1bP", {scan(25)}},  // Alt-P, as it stands alone
        {"\x1b[", {}},
        {"\x1b[M", {}},
        {"\x1b[1;5", {}},
        {"\x1bO", {scan(24)}},
        {"\x1b]0;title", {}},
        {"\x1bP1$r", {}},
        {"\x1b[" + std::string(40, '1'), {}},
        {"\xe2\x95", {}},
    };
    for (const Case& c : CASES) {
        KeyDecoder decoder = make_decoder();
        std::vector<DecodedInput> out;
        key_decoder_feed(decoder, c.bytes + "\x1c" + "x", out);
        EXPECT_FALSE(key_decoder_waiting(decoder)) << describe(c.bytes);
        ASSERT_EQ(out.size(), c.before.size() + 2) << describe(c.bytes);
        std::vector<DecodedInput> before(out.begin(), out.end() - 2);
        EXPECT_EQ(keys_of(before), c.before) << describe(c.bytes);
        EXPECT_TRUE(out[out.size() - 2].ctrl_break) << describe(c.bytes);
        EXPECT_EQ(out.back().key, X_KEY) << describe(c.bytes);
    }
}

TEST(KeyDecoder, KeysBackToBackInOneFeed) {
    EXPECT_EQ(decode("\x1b[Aabc\x1b[B\r\x1bOP\x1b[6~\x1bi\x7f"), (Keys{scan(pc::UP),
                                                                       {'a', 30},
                                                                       {'b', 48},
                                                                       {'c', 46},
                                                                       scan(pc::DOWN),
                                                                       ENTER_KEY,
                                                                       scan(pc::F1),
                                                                       scan(pc::PGDN),
                                                                       scan(23),
                                                                       BACKSPACE_KEY}));
    // A sequence broken off by a new Esc or a control code: the rest counts.
    EXPECT_EQ(decode("\x1b[12\x1b[A"), Keys{scan(pc::UP)});
    EXPECT_EQ(decode("\x1b[1\x03"), (Keys{{3, 46}}));
    EXPECT_EQ(decode("\x1b[?25h\x1b"), Keys{ESC_KEY});
}

TEST(KeyDecoder, SplitFeeds) {
    KeyDecoder decoder = make_decoder();
    std::vector<DecodedInput> out;
    for (const char* piece : {"\x1b", "[", "1", ";", "5", "F"}) {
        EXPECT_TRUE(out.empty());
        key_decoder_feed(decoder, piece, out);
    }
    EXPECT_EQ(keys_of(out), Keys{scan(pc::CTRL_END)});
    EXPECT_FALSE(key_decoder_waiting(decoder));

    KeyDecoder text = make_decoder();
    EXPECT_EQ(decode(text, {"\xc3", "\xa9", "\xe2", "\x95", "\x94"}), (Keys{{130, 0}, {201, 0}}));
    // The wait runs out inside a character: it is dropped, what follows counts.
    KeyDecoder cut = make_decoder();
    out.clear();
    key_decoder_feed(cut, "\xe2\x95", out);
    EXPECT_TRUE(key_decoder_waiting(cut));
    key_decoder_timeout(cut, out);
    key_decoder_feed(cut,
                     "\x94"
                     "A",
                     out);
    EXPECT_EQ(keys_of(out), (Keys{{'A', 30}}));
    // The Linux console's F1 split after its second bracket.
    KeyDecoder linux_f1 = make_decoder();
    EXPECT_EQ(decode(linux_f1, {"\x1b[", "[", "A"}), Keys{scan(pc::F1)});
}

TEST(KeyDecoder, OtherEncodings) {
    KeyDecoder latin1 = make_decoder({}, KeyInputEncoding::latin1);
    EXPECT_EQ(decode(latin1, {"caf\xe9\x9b\xa0"}),
              (Keys{{'c', 46}, {'a', 30}, {'f', 33}, {130, 0}, {255, 0}}));
    KeyDecoder ascii = make_decoder({}, KeyInputEncoding::ascii);
    EXPECT_EQ(decode(ascii, {"a\xe9\xc3\xa9"
                             "b"}),
              (Keys{{'a', 30}, {'b', 48}}));
    EXPECT_EQ(key_decoder_encoding_for("UTF-8"), KeyInputEncoding::utf8);
    EXPECT_EQ(key_decoder_encoding_for("ISO-8859-1"), KeyInputEncoding::latin1);
    EXPECT_EQ(key_decoder_encoding_for("ANSI_X3.4-1968"), KeyInputEncoding::ascii);
    EXPECT_EQ(key_decoder_encoding_for("KOI8-R"), KeyInputEncoding::single_byte);
    EXPECT_EQ(key_decoder_encoding_for("ISO-8859-15"), KeyInputEncoding::single_byte);
}

// Other sets of one byte a character are read through their own table:
// letters CP437 has become its codes, and so do the glyphs of control codes
// (with scan code 0, as characters to refuse); the rest (the euro sign,
// Cyrillic, the pieces of a character of several bytes) is dropped.
TEST(KeyDecoder, SingleByteCharacterSets) {
    struct Case {
        const char* codeset;
        std::string bytes;
        Keys keys;
    };
    // clang-format off
    const Case cases[] = {
        {"ISO-8859-15", "\xe4\xdf\xa4\xa3x",  {{132, 0}, {225, 0}, {156, 0}, X_KEY}},  // ä ß € £
        {"ISO-8859-15", "\xa7\xb6\x85x",      {{21, 0}, {20, 0}, X_KEY}},             // § ¶, a C1 control
        {"CP1252",      "\x80\xf1\x96\xe9x",  {{164, 0}, {130, 0}, X_KEY}},            // € ñ – é
        {"CP1252",      "\x95x",               {{7, 0}, X_KEY}},                       // •
        {"KOI8-R",      "\xc1\xa0\xb3x",       {{205, 0}, X_KEY}},                      // а ═ Ё
        {"EUC-JP",      "\xa4\xa2x",            {X_KEY}},                                // あ
    };
    // clang-format on
    for (const Case& c : cases) {
        KeyDecoder decoder = make_decoder({}, key_decoder_encoding_for(c.codeset));
        key_decoder_read_charset(decoder, c.codeset);
        EXPECT_EQ(decode(decoder, {c.bytes}), c.keys) << c.codeset;
    }
}

// A key string of one control byte is that key (at386's Shift-Tab is ^]),
// except where the byte's meaning is fixed: the entry cannot take Tab,
// Enter, Esc, Backspace or the Break away.
TEST(KeyDecoder, AKeyOfOneControlByteIsThatKey) {
    // clang-format off
    const std::vector<KeySequence> own = {
        {"\x1d", scan(pc::TAB)},  {"\x0b", scan(pc::UP)},     {"\t", scan(pc::F1)},
        {"\r", scan(pc::F1 + 1)}, {"\x1b", scan(pc::F1 + 2)}, {"\x08", scan(pc::LEFT)},
        {"\x7f", scan(pc::DEL)},  {"\x1c", scan(pc::F1 + 3)}, {"\x0b", scan(pc::DOWN)},
    };
    // clang-format on
    KeyDecoder decoder = make_decoder(own);
    EXPECT_EQ(decode(decoder, {"\x1d\x0bx"}), (Keys{scan(pc::TAB), scan(pc::UP), X_KEY}));
    EXPECT_EQ(decode(decoder, {"\t\r\x08\x7f"}),
              (Keys{{9, pc::TAB}, ENTER_KEY, {8, 35}, BACKSPACE_KEY}));
    EXPECT_EQ(decode(decoder, {"\x1b"}), Keys{ESC_KEY});
    std::vector<DecodedInput> out;
    key_decoder_feed(decoder, "\x1c", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].ctrl_break);
    // A terminal whose Backspace sends ^H keeps ^H for Backspace alone.
    KeyDecoder caret_h = make_decoder(own, KeyInputEncoding::utf8, 0x08);
    EXPECT_EQ(decode(caret_h, {"\x08"}), Keys{BACKSPACE_KEY});
    // Without such a string the byte is the control character it is.
    EXPECT_EQ(decode("\x1d"), (Keys{{0x1d, 27}}));

    int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_fd, 0);
    int error = 0;
    ASSERT_EQ(setupterm("at386", null_fd, &error), SETUPTERM_OK) << "needs ncurses-term";
    KeyDecoder at386 =
        make_decoder(terminfo_key_sequences(), KeyInputEncoding::utf8, terminfo_backspace_byte());
    EXPECT_EQ(decode(at386, {tigetstr("kcbt"), "\x08"}), (Keys{scan(pc::TAB), BACKSPACE_KEY}));
    del_curterm(cur_term);
    close(null_fd);
}

TEST(KeyDecoder, TerminalStringsComeFirst) {
    // FreeBSD's console sends Esc [ M for F1, where xterm's would be a mouse report.
    KeyDecoder decoder = make_decoder({{"\x1b[M", scan(59)}, {"x", scan(60)}, {"\x1b", scan(61)}});
    EXPECT_EQ(decode(decoder, {"\x1b[Mx"}), (Keys{scan(59), X_KEY}));
    EXPECT_EQ(decode(decoder, {"\x1b"}), Keys{ESC_KEY});
}

TEST(KeyDecoder, RunawaySequencesStayBounded) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case CASES[] = {
        {"\x1b[" + std::string(1000, '1') + "Ax", {X_KEY}},
        {"\x1b[" + std::string(1000, ';') + "\x03", {{3, 46}}},
        {"\x1bO" + std::string(100, '5') + "Px", {X_KEY}},
        {"\x1b]" + std::string(5000, 'a') + "\x07x", {X_KEY}},
        {"\x1bP" + std::string(5000, 'a') + "\x1b\\x", {X_KEY}},
        {"\x1b]" + std::string(50, 'a') + "\x1b[Ax", {scan(pc::UP), X_KEY}},
    };
    for (const Case& c : CASES) {
        KeyDecoder decoder = make_decoder();
        std::vector<DecodedInput> out;
        for (char byte : c.bytes) {
            key_decoder_feed(decoder, std::string(1, byte), out);
            ASSERT_LE(decoder.pending.size(), KEY_DECODER_MAX_PENDING);
        }
        EXPECT_FALSE(key_decoder_waiting(decoder));
        EXPECT_EQ(keys_of(out), c.keys) << describe(c.bytes.substr(0, 8));
    }
    // Unending: the wait running out ends it, and typing goes on.
    KeyDecoder decoder = make_decoder();
    std::vector<DecodedInput> out;
    key_decoder_feed(decoder, "\x1b]" + std::string(100, 'a'), out);
    EXPECT_TRUE(key_decoder_waiting(decoder));
    key_decoder_timeout(decoder, out);
    key_decoder_feed(decoder, "x", out);
    EXPECT_EQ(keys_of(out), Keys{X_KEY});
}

}  // namespace
