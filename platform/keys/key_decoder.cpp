#include "platform/keys/key_decoder.h"

#include <array>
#include <cstddef>

#include "platform/keys/pc_keys.h"
#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "platform/text/locale_text.h"
#include "platform/text/utf8.h"

namespace {

constexpr char ESC = '\x1b';
constexpr std::uint8_t BYTE_ESC = 0x1B;
constexpr std::uint8_t BYTE_NUL = 0x00;
constexpr std::uint8_t BYTE_CTRL_BACKSLASH = 0x1C;  // the terminal's quit key: Break
constexpr std::uint8_t BYTE_CAN = 0x18;             // CAN and SUB cancel a string
constexpr std::uint8_t BYTE_SUB = 0x1A;
constexpr std::uint8_t LATIN1_FIRST_GRAPHIC = 0xA0;  // 0x80..0x9F are C1 controls
constexpr std::size_t X10_MOUSE_BODY_BYTES = 4;      // "M", the button, the column, the row

// The keystroke of a key of the table that types a character.
constexpr Keystroke keystroke_of(const PcKey& key) {
    return {key.character, key.scan_code};
}
constexpr Keystroke KEY_OF_ESC = keystroke_of(pc_key("Esc"));
constexpr Keystroke KEY_OF_BACKSPACE = keystroke_of(pc_key("Backspace"));

// xterm's modifier parameter is 1 + the sum of these.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;
constexpr int MOD_LIMIT = 16;  // the largest parameter is 1 + 15

// The forms the common terminals send without modifiers, from the key
// table; the modifier forms are read by the parser below.
const std::vector<KeySequence>& built_in_sequences() {
    static const std::vector<KeySequence> sequences = [] {
        std::vector<KeySequence> s;
        for (const PcKey& key : PC_KEYS) {
            Keystroke keystroke = keystroke_of(key);
            // Normal and application cursor mode.
            if (key.letter_forms == KeyLetter::cursor)
                s.push_back({std::string("\x1b[") + key.letter, keystroke});
            if (key.letter_forms != KeyLetter::none)
                s.push_back({std::string("\x1bO") + key.letter, keystroke});
            if (key.linux_letter != 0)
                s.push_back({std::string("\x1b[[") + key.linux_letter, keystroke});
            for (std::string_view fixed : key.fixed)
                if (!fixed.empty()) s.push_back({std::string(fixed), keystroke});
        }
        return s;
    }();
    return sequences;
}

// The key of "CSI n ~" (VT220 and xterm numbering, and rxvt's own), or 0.
std::uint8_t tilde_key(int number) {
    if (number == 0) return 0;
    for (const PcKey& key : PC_KEYS)
        if (key.tilde == number || key.rxvt_tilde == number) return key.scan_code;
    return 0;
}

// The key whose letter forms end in final after CSI or SS3, or nullptr.
const PcKey* letter_key(char final) {
    if (final == 0) return nullptr;
    for (const PcKey& key : PC_KEYS)
        if (key.letter_forms != KeyLetter::none && key.letter == final) return &key;
    return nullptr;
}

std::uint8_t letter_scan(char final) {
    const PcKey* key = letter_key(final);
    return key != nullptr ? key->scan_code : 0;
}

// The PC scan code of plain key with the modifier bits, or 0 where the PC
// has none (Alt with an arrow, Ctrl with Up, Down or Ins: the enhanced
// keyboard's, which INT 16h function 00h drops): such a key is dropped rather
// than delivered as some other. Ctrl wins over Alt, Alt over Shift, as the
// PC's BIOS has it; Shift with a key that has no Shift code is the key itself.
std::uint8_t modified_scan(std::uint8_t plain, int modifiers) {
    if (modifiers == 0) return plain;
    const PcKey* key = pc_extended_key(plain);
    if (key == nullptr) return 0;
    if ((modifiers & MOD_CTRL) != 0) return key->ctrl_scan;
    if ((modifiers & (MOD_ALT | MOD_META)) != 0) return key->alt_scan;
    return key->shift_scan != 0 ? key->shift_scan : plain;
}

// xterm's modifier parameter (1 = none) as bits, or -1 if it is none.
int modifier_bits(int parameter) {
    if (parameter < 1 || parameter > MOD_LIMIT) return -1;
    return parameter - 1;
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
        case 'Z':
            if (p.count == 0 || (p.count == 2 && p.values[0] <= 1 && p.values[1] == 2))
                return key_reading(pc_key("Shift-Tab").scan_code);
            return {Verdict::drop};
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift with an arrow
            if (p.count != 0) return {Verdict::drop};
            return key_reading(letter_scan(static_cast<char>(final - 'a' + 'A')));
        default: {
            const PcKey* key = letter_key(final);
            if (key == nullptr) return {Verdict::drop};
            // Plain CSI P is no F1 (it is st's Del, a fixed form); xterm sends
            // "CSI 1;m P" for F1 with modifiers.
            if (key->letter_forms == KeyLetter::function && p.count != 2) return {Verdict::drop};
            int modifiers = letter_modifiers(p);
            if (modifiers < 0) return {Verdict::drop};
            return key_reading(modified_scan(key->scan_code, modifiers));
        }
    }
}

// The application keypad (SS3 j..y, X and M): the characters its keys type.
Reading read_keypad(char final) {
    for (const KeypadKey& key : KEYPAD_KEYS)
        if (key.final == final)
            return {Verdict::key, {static_cast<std::uint8_t>(key.character), key.scan_code}};
    return {Verdict::drop};
}

// A complete "SS3 parameters final".
Reading read_ss3(std::string_view parameters, char final) {
    Parameters p = parse_parameters(parameters);
    if (!p.valid) return {Verdict::drop};
    if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl with an arrow
        if (p.count != 0) return {Verdict::drop};
        return key_reading(
            modified_scan(letter_scan(static_cast<char>(final - 'a' + 'A')), MOD_CTRL));
    }
    std::uint8_t plain = letter_scan(final);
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
    // An old-style (X10) mouse report: "Esc [ M" and three bytes, the button
    // and the position, each of them any byte. Dropped whole, as the SGR form is.
    if (body[0] == 'M') return {body.size() < X10_MOUSE_BODY_BYTES ? Verdict::wait : Verdict::drop};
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
    return key_reading(pc_alt_scan(c));
}

void emit(std::vector<DecodedInput>& out, Keystroke key) {
    out.push_back({key, false});
}

void feed_byte(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out);

// A character of text as its CP437 code; one CP437 has no code for is
// dropped. The glyph of a control code (1..31, 127: a pasted "←" is 27)
// comes with scan code 0, as a character typed by its number does on a PC:
// it is a character to refuse, never the key with that code.
void emit_character(std::vector<DecodedInput>& out, char32_t code_point) {
    int byte = cp437_from_unicode(code_point);
    if (byte <= 0) return;
    auto character = static_cast<std::uint8_t>(byte);
    bool printable_ascii = character >= CHAR_FIRST_PRINTABLE && character < CHAR_DEL;
    std::uint8_t scan = printable_ascii ? pc_scan_of_character(static_cast<char>(character)) : 0;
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
    if (byte == decoder.backspace_byte || byte == CHAR_DEL) {
        emit(out, KEY_OF_BACKSPACE);
        return;
    }
    if (byte < CHAR_FIRST_PRINTABLE) {
        Keystroke own = decoder.control_keys[byte];
        emit(out, own.scan_code != 0 ? own : Keystroke{byte, CONTROL_SCANS[byte]});
        return;
    }
    if (byte < CHAR_DEL) {
        emit(out, {byte, pc_scan_of_character(static_cast<char>(byte))});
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
        case KeyInputEncoding::single_byte: {
            std::uint8_t character = decoder.high_bytes[byte - CHAR_FIRST_HIGH];
            if (character != 0) emit(out, {character, 0});
            return;
        }
        case KeyInputEncoding::ascii:
            return;
    }
}

void feed_byte(KeyDecoder& decoder, std::uint8_t byte, std::vector<DecodedInput>& out) {
    // Ctrl-\ is the Break at any moment: it ends whatever was being read,
    // which counts as cut short, and acts.
    if (byte == BYTE_CTRL_BACKSLASH && key_decoder_waiting(decoder))
        key_decoder_timeout(decoder, out);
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

// A control byte that is always itself, whatever the terminal's entry says
// of its keys: the keys the editor is driven with, and the Break.
bool has_fixed_meaning(std::uint8_t byte, std::uint8_t backspace_byte) {
    return byte == pc_key("Tab").character || byte == CHAR_CR || byte == BYTE_ESC ||
           byte == CHAR_BS || byte == backspace_byte || byte == BYTE_CTRL_BACKSLASH ||
           byte == BYTE_NUL;
}

}  // namespace

void key_decoder_init(KeyDecoder& decoder, const std::vector<KeySequence>& terminal_keys,
                      KeyInputEncoding encoding, std::uint8_t backspace_byte) {
    decoder.sequences.clear();
    decoder.control_keys = {};
    std::uint8_t backspace = backspace_byte == CHAR_BS ? CHAR_BS : CHAR_DEL;
    // The terminal's own strings first: where they differ from the common
    // forms, the terminal knows best.
    for (const KeySequence& s : terminal_keys) {
        if (is_usable_sequence(s)) decoder.sequences.push_back(s);
        if (s.bytes.size() != 1) continue;
        auto byte = static_cast<std::uint8_t>(s.bytes[0]);
        if (byte < CHAR_FIRST_PRINTABLE && !has_fixed_meaning(byte, backspace) &&
            decoder.control_keys[byte].scan_code == 0)
            decoder.control_keys[byte] = s.key;
    }
    for (const KeySequence& s : built_in_sequences())
        decoder.sequences.push_back(s);
    decoder.encoding = encoding;
    decoder.high_bytes = {};
    decoder.pending.clear();
    decoder.skip = KeyDecoderSkip::none;
    decoder.backspace_byte = backspace;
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
        std::uint8_t scan = pc_alt_scan(bytes[1]);
        if (scan != 0) emit(out, {0, scan});
    }
}

KeyInputEncoding key_decoder_encoding_for(const char* codeset) {
    if (locale_codeset_is_utf8(codeset)) return KeyInputEncoding::utf8;
    if (codeset == nullptr) return KeyInputEncoding::ascii;
    std::string_view name = codeset;
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "iso88591")
        return KeyInputEncoding::latin1;
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
        return KeyInputEncoding::ascii;
    return KeyInputEncoding::single_byte;
}

void key_decoder_read_charset(KeyDecoder& decoder, const char* codeset) {
    for (std::size_t i = 0; i < decoder.high_bytes.size(); ++i) {
        const char byte = static_cast<char>(CHAR_FIRST_HIGH + i);
        // A C1 control is no character; the glyph of a control code ("§" is
        // 21) is kept, to be refused as a character as any glyph is.
        char32_t code_point = locale_charset_byte_character(byte, codeset);
        int character = code_point >= LATIN1_FIRST_GRAPHIC ? cp437_from_unicode(code_point) : -1;
        bool printable_ascii = character >= CHAR_FIRST_PRINTABLE && character < CHAR_DEL;
        decoder.high_bytes[i] =
            character > 0 && !printable_ascii ? static_cast<std::uint8_t>(character) : 0;
    }
}
