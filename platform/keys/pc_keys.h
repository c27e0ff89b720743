// The keys of the PC keyboard, one row a key: its scan code, the key code
// the editor reads for it, and the ways a terminal sends it (its terminfo
// string, the VT220, xterm, rxvt, st and Linux console forms, its Ctrl,
// Shift and Alt codes). The key decoder, the terminfo key list, the toolkit's
// KEY_* codes and the decoder's fuzz target all read this table; a new key
// is a new row. Below it, the layout of the US keyboard: which scan code
// comes with each character typed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// A key the console delivers as 0 and a scan code reaches the editor as
// (scan code + 142) mod 256; a key that types a character, as that character.
inline constexpr int EXTENDED_KEY_OFFSET = 142;
inline constexpr int KEY_CODE_RANGE = 256;

// The letter forms of a key: X in "CSI X" and "SS3 X" (and in xterm's
// "CSI 1;m X" with modifiers m).
enum class KeyLetter : std::uint8_t {
    none,
    cursor,    // CSI X, SS3 X, and either with modifiers
    function,  // SS3 X; CSI X only with modifiers (plain CSI P is no key)
};

struct PcKey {
    std::string_view name;
    std::uint8_t scan_code;
    std::uint8_t character;   // what the key types with its scan code; 0 for an extended key
    std::uint8_t key_code;    // what the editor reads: the character, or (scan code + 142) mod 256
    const char* terminfo;     // its terminfo string capability, or nullptr
    std::uint8_t tilde;       // n of "CSI n ~" (VT220, xterm), 0 for none
    std::uint8_t rxvt_tilde;  // rxvt's own n, 0 for none
    char letter;              // X of its letter forms, 0 for none
    KeyLetter letter_forms;
    char linux_letter;          // X of the Linux console's "CSI [ X", 0 for none
    std::string_view fixed[2];  // whole sequences of its own, empty for none
    // The PC's codes with Shift, Ctrl and Alt, 0 where it has none; Shift with
    // a key that has no Shift code is the key itself. Only codes of the 84-key
    // keyboard count (see pc_old_keyboard_scan below): Ctrl-Up, Ctrl-Down,
    // Ctrl-Ins and Alt with the cursor keys are the enhanced keyboard's alone.
    std::uint8_t shift_scan;
    std::uint8_t ctrl_scan;
    std::uint8_t alt_scan;
};

// In the order a terminal's own key strings are taken: where two of its
// strings are the same, the row that comes first wins. The fixed forms of
// Ins and Del are st's outside keypad-transmit mode, which a terminal is in
// before the screen phase and after it.
// clang-format off
inline constexpr PcKey PC_KEYS[] = {
//   name         scan char  key  terminfo  ~    rxvt letter form                linux fixed                shift ctrl alt
    {"Up",         72,  0,   214, "kcuu1",  0,   0,   'A', KeyLetter::cursor,    0,    {},                   0,    0,   0},
    {"Down",       80,  0,   222, "kcud1",  0,   0,   'B', KeyLetter::cursor,    0,    {},                   0,    0,   0},
    {"Left",       75,  0,   217, "kcub1",  0,   0,   'D', KeyLetter::cursor,    0,    {},                   0,    115, 0},
    {"Right",      77,  0,   219, "kcuf1",  0,   0,   'C', KeyLetter::cursor,    0,    {},                   0,    116, 0},
    {"Home",       71,  0,   213, "khome",  1,   7,   'H', KeyLetter::cursor,    0,    {},                   0,    119, 0},
    {"End",        79,  0,   221, "kend",   4,   8,   'F', KeyLetter::cursor,    0,    {},                   0,    117, 0},
    {"Page Up",    73,  0,   215, "kpp",    5,   0,   0,   KeyLetter::none,      0,    {},                   0,    132, 0},
    {"Page Down",  81,  0,   223, "knp",    6,   0,   0,   KeyLetter::none,      0,    {},                   0,    118, 0},
    {"Ins",        82,  0,   224, "kich1",  2,   0,   0,   KeyLetter::none,      0,    {"\x1b[4h"},          0,    0,   0},
    {"Del",        83,  0,   225, "kdch1",  3,   0,   0,   KeyLetter::none,      0,    {"\x1b[P"},           0,    0,   0},
    {"Shift-Tab",  15,  0,   157, "kcbt",   0,   0,   0,   KeyLetter::none,      0,    {"\x1b[Z", "\x1b\t"}, 0,    0,   0},
    {"Enter",      28,  13,  13,  "kent",   0,   0,   0,   KeyLetter::none,      0,    {},                   0,    0,   0},
    {"F1",         59,  0,   201, "kf1",    11,  0,   'P', KeyLetter::function,  'A',  {},                   84,   94,  104},
    {"F2",         60,  0,   202, "kf2",    12,  0,   'Q', KeyLetter::function,  'B',  {},                   85,   95,  105},
    {"F3",         61,  0,   203, "kf3",    13,  0,   'R', KeyLetter::function,  'C',  {},                   86,   96,  106},
    {"F4",         62,  0,   204, "kf4",    14,  0,   'S', KeyLetter::function,  'D',  {},                   87,   97,  107},
    {"F5",         63,  0,   205, "kf5",    15,  0,   0,   KeyLetter::none,      'E',  {},                   88,   98,  108},
    {"F6",         64,  0,   206, "kf6",    17,  0,   0,   KeyLetter::none,      0,    {},                   89,   99,  109},
    {"F7",         65,  0,   207, "kf7",    18,  0,   0,   KeyLetter::none,      0,    {},                   90,   100, 110},
    {"F8",         66,  0,   208, "kf8",    19,  0,   0,   KeyLetter::none,      0,    {},                   91,   101, 111},
    {"F9",         67,  0,   209, "kf9",    20,  0,   0,   KeyLetter::none,      0,    {},                   92,   102, 112},
    {"F10",        68,  0,   210, "kf10",   21,  0,   0,   KeyLetter::none,      0,    {},                   93,   103, 113},
    {"Esc",        1,   27,  27,  nullptr,  0,   0,   0,   KeyLetter::none,      0,    {},                   0,    0,   0},
    {"Backspace",  14,  8,   8,   nullptr,  0,   0,   0,   KeyLetter::none,      0,    {},                   0,    0,   0},
    {"Tab",        15,  9,   9,   nullptr,  0,   0,   0,   KeyLetter::none,      0,    {},                   0,    0,   0},
};
// clang-format on

// The row of the key called name; a name that is no row does not compile
// where a constant is wanted.
constexpr const PcKey& pc_key(std::string_view name) {
    for (const PcKey& key : PC_KEYS)
        if (key.name == name) return key;
    throw "no such PC key";
}

// The row of the extended key (one that types no character) with this scan
// code, or nullptr.
constexpr const PcKey* pc_extended_key(std::uint8_t scan_code) {
    for (const PcKey& key : PC_KEYS)
        if (key.character == 0 && key.scan_code == scan_code) return &key;
    return nullptr;
}

constexpr std::uint8_t pc_key_code_of_scan(int scan_code) {
    return static_cast<std::uint8_t>((scan_code + EXTENDED_KEY_OFFSET) % KEY_CODE_RANGE);
}

// Every key code is the character, or the scan code's (scan + 142) mod 256;
// every name and every extended key's scan code is there once.
constexpr bool pc_keys_agree() {
    for (const PcKey& key : PC_KEYS) {
        std::uint8_t expected =
            key.character != 0 ? key.character : pc_key_code_of_scan(key.scan_code);
        if (key.key_code != expected) return false;
        for (const PcKey& other : PC_KEYS) {
            if (&other == &key) continue;
            if (other.name == key.name) return false;
            if (key.character == 0 && other.character == 0 && other.scan_code == key.scan_code)
                return false;
        }
    }
    return true;
}
static_assert(pc_keys_agree(), "a key code that is not (scan code + 142) % 256, or a key twice");

// The scan codes that INT 16h function 00h hands out with character 0: those
// of the 84-key keyboard. The keystrokes only the enhanced keyboard makes
// (F11 and F12 from 133 on, Ctrl-Up 141, Ctrl-Down 145, Ctrl-Ins, Alt with
// the cursor keys, Alt-Esc, Alt-Backspace, ...) that function discards, and
// the console reads keys as it does: on a terminal they are no key either.
struct ScanRange {
    std::uint8_t first;
    std::uint8_t last;
};
// clang-format off
inline constexpr ScanRange OLD_KEYBOARD_SCANS[] = {
    {3,   3},    // Ctrl-@
    {15,  25},   // Shift-Tab, Alt-Q..Alt-P
    {30,  38},   // Alt-A..Alt-L
    {44,  50},   // Alt-Z..Alt-M
    {59,  68},   // F1..F10
    {71,  73},   // Home, Up, Page Up
    {75,  75},   // Left
    {77,  77},   // Right
    {79,  83},   // End, Down, Page Down, Ins, Del
    {84,  132},  // Shift-, Ctrl-, Alt-F1..F10, Ctrl-PrtSc, Ctrl-Left..Ctrl-Home, Alt-1..Alt-=, Ctrl-Page Up
};
// clang-format on

constexpr bool pc_old_keyboard_scan(std::uint8_t scan_code) {
    for (const ScanRange& range : OLD_KEYBOARD_SCANS)
        if (scan_code >= range.first && scan_code <= range.last) return true;
    return false;
}

// The scan codes of the keys of the US PC keyboard, by the character they
// type (0x20..0x7E), and by control code (Ctrl and the letter, mostly).
// clang-format off
inline constexpr std::array<std::uint8_t, 95> PRINTABLE_SCANS = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};
inline constexpr std::array<std::uint8_t, 32> CONTROL_SCANS = {
    3,  30, 48, 46, 32, 18, 33, 34, 35, 15, 36, 37, 38, 28, 49, 24,  // ^@ ^A .. ^I (Tab) .. ^M (Enter) .. ^O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 1,  43, 27, 7,  12,  // ^P .. ^[ (Esc) ^\ ^] ^^ ^_
};
// clang-format on
static_assert(CONTROL_SCANS['\t'] == pc_key("Tab").scan_code &&
              CONTROL_SCANS['\r'] == pc_key("Enter").scan_code &&
              CONTROL_SCANS['\x1b'] == pc_key("Esc").scan_code);

// The scan code of a printable character (0x20..0x7E).
constexpr std::uint8_t pc_scan_of_character(char c) {
    return PRINTABLE_SCANS[static_cast<std::size_t>(c - ' ')];
}

// Alt with the keys of the top row has codes of its own: Alt-1..Alt-9,
// Alt-0, Alt-minus and Alt-equals are 120..131.
inline constexpr std::string_view ALT_TOP_ROW = "1234567890-=";
inline constexpr std::uint8_t SCAN_ALT_TOP_ROW = 120;

// The scan code of Alt with a character: a letter keeps its own scan code,
// the top row has its Alt codes; 0 for Alt with anything else, which the PC
// has no code for.
constexpr std::uint8_t pc_alt_scan(char c) {
    std::size_t top = ALT_TOP_ROW.find(c);
    if (top != std::string_view::npos) return static_cast<std::uint8_t>(SCAN_ALT_TOP_ROW + top);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter ? pc_scan_of_character(c) : 0;
}

// The key codes of Alt with a letter and of Ctrl with a letter.
constexpr std::uint8_t pc_alt_key_code(char letter) {
    return pc_key_code_of_scan(pc_alt_scan(letter));
}
constexpr std::uint8_t pc_ctrl_key_code(char letter) {
    return static_cast<std::uint8_t>(letter & 0x1F);
}

// Every code the table gives for an extended key, with or without Shift,
// Ctrl or Alt, and for Alt with a character, is one function 00h delivers.
constexpr bool pc_keys_within_old_keyboard() {
    for (const PcKey& key : PC_KEYS) {
        if (key.character == 0 && !pc_old_keyboard_scan(key.scan_code)) return false;
        for (std::uint8_t code : {key.shift_scan, key.ctrl_scan, key.alt_scan})
            if (code != 0 && !pc_old_keyboard_scan(code)) return false;
    }
    for (char c = ' '; c < '\x7f'; ++c)
        if (pc_alt_scan(c) != 0 && !pc_old_keyboard_scan(pc_alt_scan(c))) return false;
    return true;
}
static_assert(pc_keys_within_old_keyboard(),
              "a key code that only the enhanced keyboard makes, which INT 16h function 00h drops");

// The keypad in application mode (SS3 and a final letter): the character
// each key types and its scan code.
struct KeypadKey {
    char final;
    char character;
    std::uint8_t scan_code;
};
// clang-format off
inline constexpr KeypadKey KEYPAD_KEYS[] = {
    {'j', '*', 55}, {'k', '+', 78}, {'l', ',', 83}, {'m', '-', 74}, {'n', '.', 83}, {'o', '/', 53},
    {'p', '0', 82}, {'q', '1', 79}, {'r', '2', 80}, {'s', '3', 81}, {'t', '4', 75}, {'u', '5', 76},
    {'v', '6', 77}, {'w', '7', 71}, {'x', '8', 72}, {'y', '9', 73}, {'X', '=', 13},
    {'M', '\r', 28},  // the keypad's Enter
};
// clang-format on

// Scan codes by name, for the grammar and for tests.
inline constexpr std::uint8_t SCAN_ESC = pc_key("Esc").scan_code;
inline constexpr std::uint8_t SCAN_BACKSPACE = pc_key("Backspace").scan_code;
inline constexpr std::uint8_t SCAN_TAB = pc_key("Tab").scan_code;
inline constexpr std::uint8_t SCAN_ENTER = pc_key("Enter").scan_code;
inline constexpr std::uint8_t SCAN_F1 = pc_key("F1").scan_code;  // F1..F10 are 59..68
inline constexpr std::uint8_t SCAN_HOME = pc_key("Home").scan_code;
inline constexpr std::uint8_t SCAN_UP = pc_key("Up").scan_code;
inline constexpr std::uint8_t SCAN_PGUP = pc_key("Page Up").scan_code;
inline constexpr std::uint8_t SCAN_LEFT = pc_key("Left").scan_code;
inline constexpr std::uint8_t SCAN_RIGHT = pc_key("Right").scan_code;
inline constexpr std::uint8_t SCAN_END = pc_key("End").scan_code;
inline constexpr std::uint8_t SCAN_DOWN = pc_key("Down").scan_code;
inline constexpr std::uint8_t SCAN_PGDN = pc_key("Page Down").scan_code;
inline constexpr std::uint8_t SCAN_INS = pc_key("Ins").scan_code;
inline constexpr std::uint8_t SCAN_DEL = pc_key("Del").scan_code;
inline constexpr std::uint8_t SCAN_SHIFT_F1 = pc_key("F1").shift_scan;  // Shift-F1..F10 are 84..93
inline constexpr std::uint8_t SCAN_CTRL_F1 = pc_key("F1").ctrl_scan;    // Ctrl-F1..F10 are 94..103
inline constexpr std::uint8_t SCAN_ALT_F1 = pc_key("F1").alt_scan;      // Alt-F1..F10 are 104..113
inline constexpr std::uint8_t SCAN_CTRL_LEFT = pc_key("Left").ctrl_scan;
inline constexpr std::uint8_t SCAN_CTRL_RIGHT = pc_key("Right").ctrl_scan;
inline constexpr std::uint8_t SCAN_CTRL_END = pc_key("End").ctrl_scan;
inline constexpr std::uint8_t SCAN_CTRL_PGDN = pc_key("Page Down").ctrl_scan;
inline constexpr std::uint8_t SCAN_CTRL_HOME = pc_key("Home").ctrl_scan;
inline constexpr std::uint8_t SCAN_ALT_1 = pc_alt_scan('1');  // Alt-1..Alt-9, Alt-0 are 120..129
inline constexpr std::uint8_t SCAN_ALT_MINUS = pc_alt_scan('-');
inline constexpr std::uint8_t SCAN_ALT_EQUALS = pc_alt_scan('=');
inline constexpr std::uint8_t SCAN_CTRL_PGUP = pc_key("Page Up").ctrl_scan;
