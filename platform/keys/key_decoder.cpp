// Decodes terminal input into PC keystrokes: the key strings of terminfo and
// of the common terminals (xterm, the Linux console, rxvt, screen and tmux),
// their modifier forms, Esc-prefixed Alt keys, control codes and text.
#include "platform/keys/key_decoder.h"

#include <array>
#include <cstddef>

#include "platform/pc/pc.h"
#include "platform/text/cp437.h"
#include "platform/text/locale_text.h"
#include "platform/text/utf8.h"

namespace {

constexpr char ESC = '\x1b';
constexpr std::uint8_t BYTE_ESC = 0x1B;
constexpr std::uint8_t BYTE_NUL = 0x00;
constexpr std::uint8_t BYTE_CTRL_BACKSLASH = 0x1C;  // the terminal's quit key: Break
constexpr std::uint8_t BYTE_DEL = 0x7F;
constexpr std::uint8_t BYTE_CAN = 0x18;  // CAN and SUB cancel a string
constexpr std::uint8_t BYTE_SUB = 0x1A;
constexpr std::uint8_t LATIN1_FIRST_GRAPHIC = 0xA0;  // 0x80..0x9F are C1 controls

constexpr Keystroke KEY_OF_ESC = {BYTE_ESC, SCAN_ESC};
constexpr Keystroke KEY_OF_BACKSPACE = {CHAR_BS, SCAN_BACKSPACE};

// xterm's modifier parameter is 1 + the sum of these.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;
constexpr int MOD_LIMIT = 16;  // the largest parameter is 1 + 15

// Scan codes of the keys of the US PC keyboard, by the character they type
// (0x20..0x7E), and by control code (Ctrl and the letter, mostly).
constexpr std::array<std::uint8_t, 95> PRINTABLE_SCANS = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};
constexpr std::array<std::uint8_t, 32> CONTROL_SCANS = {
    3,  30, 48, 46, 32, 18, 33, 34, 35, SCAN_TAB, 36, 37,       38, SCAN_ENTER, 49, 24,
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21,       44, SCAN_ESC, 43, 27,         7,  12,
};

// Ctrl with the cursor keys: the PC has codes for these and no others.
struct CtrlVariant {
    std::uint8_t plain;
    std::uint8_t ctrl;
};
constexpr std::array<CtrlVariant, 8> CTRL_VARIANTS = {{
    {SCAN_LEFT, SCAN_CTRL_LEFT},
    {SCAN_RIGHT, SCAN_CTRL_RIGHT},
    {SCAN_END, SCAN_CTRL_END},
    {SCAN_PGDN, SCAN_CTRL_PGDN},
    {SCAN_HOME, SCAN_CTRL_HOME},
    {SCAN_PGUP, SCAN_CTRL_PGUP},
    {SCAN_UP, SCAN_CTRL_UP},
    {SCAN_DOWN, SCAN_CTRL_DOWN},
}};

constexpr std::uint8_t F_KEY_COUNT = 10;

// The forms the common terminals send without modifiers; the modifier forms
// are read by the parser below.
const std::vector<KeySequence>& built_in_sequences() {
    static const std::vector<KeySequence> sequences = [] {
        std::vector<KeySequence> s;
        auto add = [&s](std::string bytes, std::uint8_t scan) { s.push_back({bytes, {0, scan}}); };
        struct Letter {
            char final;
            std::uint8_t scan;
        };
        // Normal and application cursor mode.
        for (Letter l : {Letter{'A', SCAN_UP}, Letter{'B', SCAN_DOWN}, Letter{'C', SCAN_RIGHT},
                         Letter{'D', SCAN_LEFT}, Letter{'H', SCAN_HOME}, Letter{'F', SCAN_END}}) {
            add(std::string("\x1b[") + l.final, l.scan);
            add(std::string("\x1bO") + l.final, l.scan);
        }
        for (Letter l : {Letter{'P', SCAN_F1}, Letter{'Q', SCAN_F1 + 1}, Letter{'R', SCAN_F1 + 2},
                         Letter{'S', SCAN_F1 + 3}})
            add(std::string("\x1bO") + l.final, l.scan);
        // The Linux console's F1..F5.
        for (std::uint8_t i = 0; i < 5; ++i)
            add(std::string("\x1b[[") + static_cast<char>('A' + i),
                static_cast<std::uint8_t>(SCAN_F1 + i));
        add("\x1b[Z", SCAN_TAB);
        add("\x1b\t", SCAN_TAB);  // the Linux console's Shift-Tab
        return s;
    }();
    return sequences;
}

// The key of "CSI n ~" (VT220 and xterm numbering; 7 and 8 are rxvt's Home
// and End), or 0. F11 and up have no code the PC hands out here.
std::uint8_t tilde_key(int number) {
    switch (number) {
        case 1:
        case 7:
            return SCAN_HOME;
        case 2:
            return SCAN_INS;
        case 3:
            return SCAN_DEL;
        case 4:
        case 8:
            return SCAN_END;
        case 5:
            return SCAN_PGUP;
        case 6:
            return SCAN_PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<std::uint8_t>(SCAN_F1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<std::uint8_t>(SCAN_F1 + 5 + (number - 17));
        default:
            return 0;
    }
}

// The key of a final letter after CSI or SS3, or 0.
std::uint8_t letter_key(char final) {
    switch (final) {
        case 'A':
            return SCAN_UP;
        case 'B':
            return SCAN_DOWN;
        case 'C':
            return SCAN_RIGHT;
        case 'D':
            return SCAN_LEFT;
        case 'H':
            return SCAN_HOME;
        case 'F':
            return SCAN_END;
        case 'P':
            return SCAN_F1;
        case 'Q':
            return SCAN_F1 + 1;
        case 'R':
            return SCAN_F1 + 2;
        case 'S':
            return SCAN_F1 + 3;
        default:
            return 0;
    }
}

bool is_f_key(std::uint8_t scan) {
    return scan >= SCAN_F1 && scan < SCAN_F1 + F_KEY_COUNT;
}

// The PC scan code of plain key with the modifier bits, or 0 where the PC
// has none (Alt with an arrow, Ctrl with Ins): such a key is dropped rather
// than delivered as some other. Ctrl wins over Alt, Alt over Shift, as the
// PC's BIOS has it; Shift with a cursor key is the key itself.
std::uint8_t modified_scan(std::uint8_t plain, int modifiers) {
    if (modifiers == 0) return plain;
    if (is_f_key(plain)) {
        std::uint8_t index = static_cast<std::uint8_t>(plain - SCAN_F1);
        if ((modifiers & MOD_CTRL) != 0) return static_cast<std::uint8_t>(SCAN_CTRL_F1 + index);
        if ((modifiers & (MOD_ALT | MOD_META)) != 0)
            return static_cast<std::uint8_t>(SCAN_ALT_F1 + index);
        return static_cast<std::uint8_t>(SCAN_SHIFT_F1 + index);
    }
    if (plain == SCAN_TAB) return 0;  // Shift-Tab is already modified
    if ((modifiers & MOD_CTRL) != 0) {
        for (CtrlVariant v : CTRL_VARIANTS)
            if (v.plain == plain) return v.ctrl;
        return 0;
    }
    if ((modifiers & (MOD_ALT | MOD_META)) != 0) return 0;
    return plain;
}

// xterm's modifier parameter (1 = none) as bits, or -1 if it is none.
int modifier_bits(int parameter) {
    if (parameter < 1 || parameter > MOD_LIMIT) return -1;
    return parameter - 1;
}

// The Alt key of a character typed after Esc, or 0.
std::uint8_t alt_scan(char c) {
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(SCAN_ALT_1 + (c - '1'));
    if (c == '0') return static_cast<std::uint8_t>(SCAN_ALT_1 + 9);
    if (c == '-') return SCAN_ALT_MINUS;
    if (c == '=') return SCAN_ALT_EQUALS;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) return 0;
    return PRINTABLE_SCANS[static_cast<std::size_t>(c - ' ')];
}

// What the bytes pending so far amount to.
enum class Verdict : std::uint8_t {
    wait,              // a prefix of something: more bytes to come
    key,               // a complete key
    drop,              // complete, and not a key
    drop_before_last,  // broken by its last byte, which starts afresh
    esc_then_rest,     // an Esc key, and the bytes after it start afresh
    string,            // a string (OSC, DCS, ...) begins: skip to its end
};

struct Reading {
    Verdict verdict;
    Keystroke key = {0, 0};
};

Reading key_reading(std::uint8_t scan) {
    if (scan == 0) return {Verdict::drop};
    return {Verdict::key, {0, scan}};
}

struct Parameters {
    std::array<int, 3> values{};
    std::size_t count = 0;
    bool valid = true;
};

// The decimal parameters of a CSI or SS3 sequence, "1;5" and the like. An
// empty parameter is 0; a private marker or a sub-parameter makes it one that
// is not a key.
Parameters parse_parameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    constexpr int PARAMETER_CAP = 10000;
    p.count = 1;
    for (char c : text) {
        if (c == ';') {
            if (p.count == p.values.size()) {
                p.valid = false;
                return p;
            }
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.values[p.count - 1];
            if (v < PARAMETER_CAP) v = v * 10 + (c - '0');
        } else {
            p.valid = false;
            return p;
        }
    }
    return p;
}

// The modifier of a letter form: "X", "1;mX", or the older "mX".
int letter_modifiers(const Parameters& p) {
    if (p.count == 0) return 0;
    if (p.count == 1) return p.values[0] == 0 ? 0 : modifier_bits(p.values[0]);
    if (p.count == 2 && p.values[0] <= 1) return modifier_bits(p.values[1]);
    return -1;
}

// A complete "CSI parameters intermediates final".
Reading read_csi(std::string_view parameters, std::string_view intermediates, char final) {
    if (!intermediates.empty()) return {Verdict::drop};
    Parameters p = parse_parameters(parameters);
    if (!p.valid) return {Verdict::drop};
    switch (final) {
        case '~': {
            if (p.count == 0 || p.count > 2) return {Verdict::drop};
            int modifiers = p.count == 2 ? modifier_bits(p.values[1]) : 0;
            if (modifiers < 0) return {Verdict::drop};
            return key_reading(modified_scan(tilde_key(p.values[0]), modifiers));
        }
        case '^':
        case '$':
        case '@': {  // rxvt: Ctrl, Shift, Ctrl-Shift
            if (p.count != 1) return {Verdict::drop};
            int modifiers = final == '^'   ? MOD_CTRL
                            : final == '$' ? MOD_SHIFT
                                           : MOD_CTRL | MOD_SHIFT;
            return key_reading(modified_scan(tilde_key(p.values[0]), modifiers));
        }
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'H':
        case 'F': {
            int modifiers = letter_modifiers(p);
            if (modifiers < 0) return {Verdict::drop};
            return key_reading(modified_scan(letter_key(final), modifiers));
        }
        case 'P':
        case 'Q':
        case 'R':
        case 'S': {
            // Plain CSI P is not a key; xterm sends "CSI 1;m P" for F1 with modifiers.
            if (p.count != 2) return {Verdict::drop};
            int modifiers = letter_modifiers(p);
            if (modifiers < 0) return {Verdict::drop};
            return key_reading(modified_scan(letter_key(final), modifiers));
        }
        case 'Z':
            if (p.count == 0 || (p.count == 2 && p.values[0] <= 1 && p.values[1] == 2))
                return key_reading(SCAN_TAB);
            return {Verdict::drop};
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift with an arrow
            if (p.count != 0) return {Verdict::drop};
            return key_reading(letter_key(static_cast<char>(final - 'a' + 'A')));
        default:
            return {Verdict::drop};
    }
}

// The application keypad (SS3 j..y, X and M): the characters its keys type.
Reading read_keypad(char final) {
    constexpr std::string_view KEYPAD_FINALS = "jklmnopqrstuvwxyX";
    constexpr std::string_view KEYPAD_CHARACTERS = "*+,-./0123456789=";
    // Scan codes of the keypad keys: * + , - . / 0..9 =
    constexpr std::array<std::uint8_t, 17> KEYPAD_SCANS = {55, 78, 83, 74, 83, 53, 82, 79, 80,
                                                           81, 75, 76, 77, 71, 72, 73, 13};
    if (final == 'M') return {Verdict::key, {CHAR_CR, SCAN_ENTER}};
    std::size_t index = KEYPAD_FINALS.find(final);
    if (index == std::string_view::npos) return {Verdict::drop};
    return {Verdict::key,
            {static_cast<std::uint8_t>(KEYPAD_CHARACTERS[index]), KEYPAD_SCANS[index]}};
}

// A complete "SS3 parameters final".
Reading read_ss3(std::string_view parameters, char final) {
    Parameters p = parse_parameters(parameters);
    if (!p.valid) return {Verdict::drop};
    if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl with an arrow
        if (p.count != 0) return {Verdict::drop};
        return key_reading(
            modified_scan(letter_key(static_cast<char>(final - 'a' + 'A')), MOD_CTRL));
    }
    std::uint8_t plain = letter_key(final);
    if (plain == 0) {
        if (p.count != 0) return {Verdict::drop};
        return read_keypad(final);
    }
    int modifiers = letter_modifiers(p);
    if (modifiers < 0) return {Verdict::drop};
    return key_reading(modified_scan(plain, modifiers));
}

bool is_parameter_byte(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate_byte(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool is_final_byte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// body: what follows "Esc [".
Reading classify_csi(std::string_view body) {
    if (body.empty()) return {Verdict::wait};
    if (body[0] == '[') {  // the Linux console's F-keys: "Esc [ [ letter"
        if (body.size() == 1) return {Verdict::wait};
        return {is_final_byte(body[1]) ? Verdict::drop : Verdict::drop_before_last};
    }
    std::size_t parameters_end = 0;
    while (parameters_end < body.size() && is_parameter_byte(body[parameters_end]))
        ++parameters_end;
    std::string_view parameters = body.substr(0, parameters_end);
    // rxvt ends Shift with a key as "CSI n $": read it as a final byte there.
    if (parameters_end < body.size() && body[parameters_end] == '$' &&
        parameters.find_first_not_of("0123456789") == std::string_view::npos && !parameters.empty())
        return read_csi(parameters, {}, '$');
    std::size_t intermediates_end = parameters_end;
    while (intermediates_end < body.size() && is_intermediate_byte(body[intermediates_end]))
        ++intermediates_end;
    if (intermediates_end == body.size()) return {Verdict::wait};
    char final = body[intermediates_end];
    if (!is_final_byte(final)) return {Verdict::drop_before_last};
    return read_csi(parameters, body.substr(parameters_end, intermediates_end - parameters_end),
                    final);
}

// body: what follows "Esc O".
Reading classify_ss3(std::string_view body) {
    std::size_t parameters_end = 0;
    while (parameters_end < body.size() &&
           ((body[parameters_end] >= '0' && body[parameters_end] <= '9') ||
            body[parameters_end] == ';'))
        ++parameters_end;
    if (parameters_end == body.size()) return {Verdict::wait};
    char final = body[parameters_end];
    if (!is_final_byte(final)) return {Verdict::drop_before_last};
    return read_ss3(body.substr(0, parameters_end), final);
}

bool starts_string(char c) {
    return c == 'P' || c == ']' || c == '_' || c == '^';
}

struct TableMatch {
    const KeySequence* exact = nullptr;
    bool longer = false;  // a longer string starts with these bytes
};

TableMatch match_table(const KeyDecoder& decoder, std::string_view bytes) {
    TableMatch m;
    for (const KeySequence& s : decoder.sequences) {
        std::string_view candidate = s.bytes;
        if (candidate.size() < bytes.size() || candidate.substr(0, bytes.size()) != bytes) continue;
        if (candidate.size() == bytes.size()) {
            if (m.exact == nullptr) m.exact = &s;
        } else {
            m.longer = true;
        }
    }
    return m;
}

// The Alt form of a key read after a second Esc, as some terminals send Alt
// with a function key. Where the PC has none the key is dropped.
Reading with_alt(Reading r) {
    if (r.verdict != Verdict::key) return r;
    if (r.key.character != 0) return {Verdict::drop};
    return key_reading(modified_scan(r.key.scan_code, MOD_ALT));
}

// bytes: the pending bytes, starting with Esc.
Reading classify_escape(const KeyDecoder& decoder, std::string_view bytes) {
    if (bytes.size() == 1) return {Verdict::wait};
    TableMatch m = match_table(decoder, bytes);
    if (m.longer) return {Verdict::wait};
    if (m.exact != nullptr) return {Verdict::key, m.exact->key};
    char c = bytes[1];
    if (c == '[') return classify_csi(bytes.substr(2));
    if (c == 'O') return classify_ss3(bytes.substr(2));
    if (starts_string(c)) return {bytes.size() == 2 ? Verdict::wait : Verdict::string};
    if (c == ESC) {
        if (bytes.size() == 2) return {Verdict::wait};
        if (bytes[2] == '[' || bytes[2] == 'O')
            return with_alt(classify_escape(decoder, bytes.substr(1)));
        return {Verdict::esc_then_rest};
    }
    if (static_cast<std::uint8_t>(c) >= 0x80) {
        // Alt with a character beyond ASCII: the PC has no such key; the
        // character is typed as it is.
        return {Verdict::esc_then_rest, {0, 0}};
    }
    // Esc and a character: Alt with it, where the PC has that Alt key. Alt
    // with anything else (Alt-Backspace, Alt-.) is no PC key and is dropped,
    // rather than handing the program an Esc it did not ask for.
    return key_reading(alt_scan(c));
}

void emit(std::vector<DecodedInput>& out, Keystroke key) {
    out.push_back({key, false});
}

void feed_byte(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out);

// A character of text as its CP437 code. One CP437 has no code for, or whose
// code is a control code (the glyphs of 1..31 and 127: a pasted "←" is not
// the Esc key), is dropped.
void emit_character(std::vector<DecodedInput>& out, char32_t code_point) {
    int byte = cp437_from_unicode(code_point);
    if (byte < 0x20 || byte == BYTE_DEL) return;
    auto character = static_cast<std::uint8_t>(byte);
    std::uint8_t scan = character < BYTE_DEL ? PRINTABLE_SCANS[character - 0x20u] : 0;
    emit(out, {character, scan});
}

void refeed(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out) {
    for (char c : bytes)
        feed_byte(decoder, static_cast<std::uint8_t>(c), out);
}

void start_skip(KeyDecoder& decoder, KeyDecoderSkip skip) {
    decoder.pending.clear();
    decoder.skip = skip;
}

void resolve_escape(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
    Reading r = classify_escape(decoder, decoder.pending);
    std::string bytes;
    switch (r.verdict) {
        case Verdict::wait:
            if (decoder.pending.size() >= KEY_DECODER_MAX_PENDING) {
                // A runaway sequence: drop it, up to its final byte.
                start_skip(decoder, KeyDecoderSkip::csi);
            }
            return;
        case Verdict::key:
            decoder.pending.clear();
            emit(out, r.key);
            return;
        case Verdict::drop:
            decoder.pending.clear();
            return;
        case Verdict::drop_before_last:
            bytes = decoder.pending.substr(decoder.pending.size() - 1);
            decoder.pending.clear();
            refeed(decoder, bytes, out);
            return;
        case Verdict::esc_then_rest:
            bytes = decoder.pending.substr(1);
            decoder.pending.clear();
            if (static_cast<std::uint8_t>(bytes[0]) == BYTE_ESC) emit(out, KEY_OF_ESC);
            refeed(decoder, bytes, out);
            return;
        case Verdict::string:
            bytes = decoder.pending.substr(2);
            start_skip(decoder, KeyDecoderSkip::string);
            refeed(decoder, bytes, out);
            return;
    }
}

void resolve_text(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
    char32_t code_point = 0;
    int step = utf8_next(decoder.pending, code_point);
    if (step == 0) return;
    if (step > 0) {
        decoder.pending.clear();
        emit_character(out, code_point);
        return;
    }
    // Not UTF-8: drop what came before the byte that broke it.
    std::string rest = decoder.pending.substr(static_cast<std::size_t>(-step));
    decoder.pending.clear();
    refeed(decoder, rest, out);
}

void feed_skipped(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out) {
    auto c = static_cast<char>(byte);
    switch (decoder.skip) {
        case KeyDecoderSkip::csi:
            if (is_parameter_byte(c) || is_intermediate_byte(c)) return;
            decoder.skip = KeyDecoderSkip::none;
            if (!is_final_byte(c)) feed_byte(decoder, byte, out);
            return;
        case KeyDecoderSkip::string:
            if (byte == BYTE_ESC) decoder.skip = KeyDecoderSkip::string_escape;
            if (byte == CHAR_BEL || byte == BYTE_CAN || byte == BYTE_SUB)
                decoder.skip = KeyDecoderSkip::none;
            return;
        case KeyDecoderSkip::string_escape:
            // Esc \ ends the string; Esc and anything else starts a new sequence.
            decoder.skip = KeyDecoderSkip::none;
            if (c == '\\') return;
            decoder.pending.assign(1, ESC);
            feed_byte(decoder, byte, out);
            return;
        case KeyDecoderSkip::none:
            return;
    }
}

void feed_ground(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out) {
    if (byte == BYTE_ESC) {
        decoder.pending.assign(1, ESC);
        return;
    }
    if (byte == BYTE_CTRL_BACKSLASH) {
        out.push_back({{byte, CONTROL_SCANS[byte]}, true});
        return;
    }
    if (byte == BYTE_NUL) return;
    // Terminals disagree on ^? and ^H for Backspace; a DEL typed from the
    // keyboard means Backspace in any case.
    if (byte == decoder.backspace_byte || byte == BYTE_DEL) {
        emit(out, KEY_OF_BACKSPACE);
        return;
    }
    if (byte < 0x20) {
        emit(out, {byte, CONTROL_SCANS[byte]});
        return;
    }
    if (byte < BYTE_DEL) {
        emit(out, {byte, PRINTABLE_SCANS[byte - 0x20u]});
        return;
    }
    switch (decoder.encoding) {
        case KeyInputEncoding::utf8:
            decoder.pending.assign(1, static_cast<char>(byte));
            resolve_text(decoder, out);
            return;
        case KeyInputEncoding::latin1:
            if (byte >= LATIN1_FIRST_GRAPHIC) emit_character(out, byte);
            return;
        case KeyInputEncoding::ascii:
            return;
    }
}

void feed_byte(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out) {
    if (decoder.skip != KeyDecoderSkip::none) {
        feed_skipped(decoder, byte, out);
        return;
    }
    if (decoder.pending.empty()) {
        feed_ground(decoder, byte, out);
        return;
    }
    decoder.pending += static_cast<char>(byte);
    if (decoder.pending[0] == ESC) {
        resolve_escape(decoder, out);
    } else {
        resolve_text(decoder, out);
    }
}

bool is_usable_sequence(const KeySequence& s) {
    return s.bytes.size() >= 2 && s.bytes.size() <= KEY_DECODER_MAX_PENDING && s.bytes[0] == ESC;
}

}  // namespace

void key_decoder_init(KeyDecoder& decoder, const std::vector<KeySequence>& terminal_keys,
                      KeyInputEncoding encoding, std::uint8_t backspace_byte) {
    decoder.sequences.clear();
    // The terminal's own strings first: where they differ from the common
    // forms, the terminal knows best.
    for (const KeySequence& s : terminal_keys)
        if (is_usable_sequence(s)) decoder.sequences.push_back(s);
    for (const KeySequence& s : built_in_sequences())
        decoder.sequences.push_back(s);
    decoder.encoding = encoding;
    decoder.pending.clear();
    decoder.skip = KeyDecoderSkip::none;
    decoder.backspace_byte = backspace_byte == CHAR_BS ? CHAR_BS : BYTE_DEL;
}

void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out) {
    for (char c : bytes)
        feed_byte(decoder, static_cast<std::uint8_t>(c), out);
}

bool key_decoder_waiting(const KeyDecoder& decoder) {
    return !decoder.pending.empty() || decoder.skip != KeyDecoderSkip::none;
}

void key_decoder_timeout(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
    std::string bytes;
    bytes.swap(decoder.pending);
    decoder.skip = KeyDecoderSkip::none;
    if (bytes.empty() || bytes[0] != ESC) return;  // a character cut short
    if (bytes.size() == 1) {
        emit(out, KEY_OF_ESC);
        return;
    }
    TableMatch m = match_table(decoder, bytes);
    if (m.exact != nullptr) {
        emit(out, m.exact->key);
        return;
    }
    if (bytes.size() == 2) {
        // Esc twice, or Alt with a letter that also starts a sequence.
        if (bytes[1] == ESC) {
            emit(out, KEY_OF_ESC);
            emit(out, KEY_OF_ESC);
            return;
        }
        std::uint8_t scan = alt_scan(bytes[1]);
        if (scan != 0) emit(out, {0, scan});
    }
}

KeyInputEncoding key_decoder_encoding_for(const char* codeset) {
    if (locale_codeset_is_utf8(codeset)) return KeyInputEncoding::utf8;
    if (codeset == nullptr) return KeyInputEncoding::ascii;
    std::string_view name = codeset;
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "iso88591")
        return KeyInputEncoding::latin1;
    return KeyInputEncoding::ascii;
}
