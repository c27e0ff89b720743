// Fuzzes the key decoder: any bytes, cut into pieces at any points, with the
// wait running out between some of them, give only well-formed keystrokes that
// the input held as text or as a key, keep the pending bytes bounded and end
// with nothing left waiting.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace {

// The scan codes that come with character 0: the extended keys of the key
// table with their Shift, Ctrl and Alt codes, and Alt with a letter or a key
// of the top row.
std::array<bool, 256> scan_codes_of_keys() {
    std::array<bool, 256> allowed{};
    for (const PcKey& key : PC_KEYS) {
        if (key.character != 0) continue;
        for (std::uint8_t code : {key.scan_code, key.shift_scan, key.ctrl_scan, key.alt_scan})
            if (code != 0) allowed[code] = true;
    }
    for (int c = ' '; c <= '~'; ++c)
        if (std::uint8_t code = pc_alt_scan(static_cast<char>(c)); code != 0) allowed[code] = true;
    return allowed;
}
const std::array<bool, 256> KEY_SCAN_CODES = scan_codes_of_keys();

constexpr char ESC = '\x1b';
constexpr std::size_t MAX_PIECE = 64;

[[noreturn]] void fail(const char* what, Keystroke key) {
    std::fprintf(stderr, "key decoder: %s (character %d, scan code %d)\n", what, key.character,
                 key.scan_code);
    std::abort();
}

bool holds(const std::string& input, char byte) {
    return input.find(byte) != std::string::npos;
}

// The CP437 codes of the characters the input holds as text.
std::array<bool, 256> text_characters(const std::string& input, KeyInputEncoding encoding) {
    std::array<bool, 256> present{};
    for (std::size_t i = 0; i < input.size(); ++i) {
        char32_t code_point = static_cast<std::uint8_t>(input[i]);
        if (encoding == KeyInputEncoding::utf8 &&
            utf8_next(std::string_view(input).substr(i), code_point) <= 0)
            continue;
        if (encoding == KeyInputEncoding::ascii && code_point >= 0x80) continue;
        int byte = cp437_from_unicode(code_point);
        if (byte >= 0) present[static_cast<std::size_t>(byte)] = true;
    }
    return present;
}

void check_key(const DecodedInput& input, const std::string& fed,
               const std::array<bool, 256>& text) {
    Keystroke key = input.key;
    if (input.ctrl_break) {
        if (!holds(fed, '\x1c')) fail("Break without Ctrl-\\", key);
        return;
    }
    if (key.character == 0) {
        if (!KEY_SCAN_CODES[key.scan_code]) fail("scan code outside the decoder's set", key);
        if (!holds(fed, ESC)) fail("a key without an escape sequence", key);
        return;
    }
    bool control = key.character < 0x20 || key.character == 0x7F;
    if (control && key.scan_code == 0) {
        // The glyph of a control code, pasted: a character to refuse, no key.
        if (!text[key.character]) fail("a control glyph that was not typed", key);
        return;
    }
    if (key.character == 27) {
        if (key.scan_code != SCAN_ESC || !holds(fed, ESC)) fail("an Esc that was not typed", key);
        return;
    }
    if (key.character == 8) {
        if (!holds(fed, '\x08') && !holds(fed, '\x7f')) fail("a Backspace that was not typed", key);
        return;
    }
    if (key.character == 0x7F) fail("DEL delivered as a character", key);
    if (key.character < 0x20) {
        // The keypad's Enter comes as an escape sequence.
        bool keypad = key.character == 13 && holds(fed, ESC);
        if (!holds(fed, static_cast<char>(key.character)) && !keypad)
            fail("a control code that was not typed", key);
        return;
    }
    // Characters: typed as text, or from the application keypad.
    if (!text[key.character] && !(key.character < 0x7F && holds(fed, ESC)))
        fail("a character that was not typed", key);
}

struct Piece {
    std::string bytes;
    bool wait_ran_out;  // no more bytes came after this piece
};

std::vector<DecodedInput> run(const std::vector<KeySequence>& terminal_keys,
                              KeyInputEncoding encoding, std::uint8_t backspace,
                              const std::vector<Piece>& pieces, bool byte_by_byte) {
    KeyDecoder decoder;
    key_decoder_init(decoder, terminal_keys, encoding, backspace);
    std::vector<DecodedInput> out;
    for (const Piece& piece : pieces) {
        if (byte_by_byte) {
            for (char c : piece.bytes)
                key_decoder_feed(decoder, std::string_view(&c, 1), out);
        } else {
            key_decoder_feed(decoder, piece.bytes, out);
        }
        if (decoder.pending.size() > KEY_DECODER_MAX_PENDING)
            fail("too many bytes pending", {0, 0});
        if (piece.wait_ran_out) key_decoder_timeout(decoder, out);
    }
    key_decoder_timeout(decoder, out);
    if (key_decoder_waiting(decoder) || !decoder.pending.empty())
        fail("still waiting after the wait ran out", {0, 0});
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    KeyInputEncoding encoding = provider.PickValueInArray(
        {KeyInputEncoding::utf8, KeyInputEncoding::latin1, KeyInputEncoding::ascii});
    std::uint8_t backspace = provider.ConsumeBool() ? 0x08 : 0x7F;

    // A few key strings of the terminal's own, as a terminfo entry might have.
    std::vector<KeySequence> terminal_keys;
    int own_keys = provider.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < own_keys; ++i) {
        std::string bytes = ESC + provider.ConsumeRandomLengthString(8);
        std::uint8_t scan = provider.PickValueInArray(
            {SCAN_UP, SCAN_DOWN, SCAN_F1, SCAN_CTRL_END, SCAN_TAB, SCAN_DEL});
        terminal_keys.push_back({bytes, {0, scan}});
    }

    std::vector<Piece> pieces;
    std::string fed;
    while (provider.remaining_bytes() > 0) {
        std::string bytes = provider.ConsumeBytesAsString(
            provider.ConsumeIntegralInRange<std::size_t>(0, MAX_PIECE));
        fed += bytes;
        pieces.push_back({bytes, provider.ConsumeBool()});
    }
    std::vector<DecodedInput> out = run(terminal_keys, encoding, backspace, pieces, false);

    // Where the terminal's reads happened to split the bytes makes no
    // difference; only the waits that ran out do.
    std::vector<DecodedInput> again = run(terminal_keys, encoding, backspace, pieces, true);
    if (again.size() != out.size()) fail("a split changed the keystrokes", {0, 0});
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(again[i].key == out[i].key) || again[i].ctrl_break != out[i].ctrl_break)
            fail("a split changed the keystrokes", out[i].key);

    // Every key sequence starts with Esc: no more keys than Esc bytes.
    std::size_t escapes = 0;
    for (char c : fed)
        escapes += c == ESC ? 1 : 0;
    std::size_t keys = 0;
    for (const DecodedInput& input : out)
        keys += input.key.character == 0 || input.key.character == 27 ? 1 : 0;
    if (keys > escapes) fail("more keys than escape sequences", {0, 0});
    if (out.size() > fed.size()) fail("more keystrokes than bytes", {0, 0});

    std::array<bool, 256> text = text_characters(fed, encoding);
    for (const DecodedInput& input : out)
        check_key(input, fed, text);
    return 0;
}
