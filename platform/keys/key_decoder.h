// Turns the bytes a terminal sends into PC keystrokes: escape sequences into
// 0 plus the PC scan code, text from the terminal's character set into CP437
// character codes. Pure: no terminal, no clock; the caller tells it when the
// wait for the rest of a sequence has run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

enum class KeyInputEncoding : std::uint8_t { utf8, latin1, ascii };

// One escape sequence (or other byte string) that a key sends, and the
// keystroke it stands for.
struct KeySequence {
    std::string bytes;
    Keystroke key;
};

struct DecodedInput {
    Keystroke key;
    bool ctrl_break;  // Ctrl-\ : not a key, the Break request (key is then Ctrl-\ itself)
};

// What the decoder is throwing away: the rest of a sequence that was too long
// to keep, or of a string (OSC, DCS, ...) that is never a key.
enum class KeyDecoderSkip : std::uint8_t { none, csi, string, string_escape };

// The most bytes the decoder keeps pending; a longer sequence is dropped.
inline constexpr std::size_t KEY_DECODER_MAX_PENDING = 32;

struct KeyDecoder {
    std::vector<KeySequence> sequences;  // terminfo's and the built-in xterm forms
    KeyInputEncoding encoding = KeyInputEncoding::utf8;
    std::string pending;  // bytes of an escape sequence or character not yet complete
    std::uint8_t backspace_byte = 0x7F;  // what the terminal's Backspace key sends
    KeyDecoderSkip skip = KeyDecoderSkip::none;
};

// Sets up a decoder with the terminal's own key strings (from terminfo:
// arrows, Home, End, Page Up/Down, Ins, Del, F1..F10, Shift-Tab, Backspace);
// the usual xterm forms, with and without modifiers, are added to them.
// Strings that do not start with Esc, or are longer than the decoder keeps,
// are left out: they could not be told from typing.
void key_decoder_init(KeyDecoder& decoder, const std::vector<KeySequence>& terminal_keys,
                      KeyInputEncoding encoding, std::uint8_t backspace_byte);
// Decodes bytes, appending what they complete to out; an incomplete sequence
// or character stays pending.
void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out);
// True while a sequence is incomplete: the caller should wait about 50 ms for
// more bytes and call key_decoder_timeout if none come.
bool key_decoder_waiting(const KeyDecoder& decoder);
// No more bytes came: a lone Esc is the Esc key, Esc and one character is Alt
// with that character, anything else incomplete is dropped.
void key_decoder_timeout(KeyDecoder& decoder, std::vector<DecodedInput>& out);
// The encoding of keyboard text in a character set named as
// nl_langinfo(CODESET) names it; ascii for sets the decoder cannot read.
KeyInputEncoding key_decoder_encoding_for(const char* codeset);

// The wait key_decoder_waiting asks for.
inline constexpr int KEY_DECODER_WAIT_MS = 50;

// PC scan codes the decoder produces.
inline constexpr std::uint8_t SCAN_ESC = 1;
inline constexpr std::uint8_t SCAN_BACKSPACE = 14;
inline constexpr std::uint8_t SCAN_TAB = 15;
inline constexpr std::uint8_t SCAN_ENTER = 28;
inline constexpr std::uint8_t SCAN_F1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t SCAN_HOME = 71;
inline constexpr std::uint8_t SCAN_UP = 72;
inline constexpr std::uint8_t SCAN_PGUP = 73;
inline constexpr std::uint8_t SCAN_LEFT = 75;
inline constexpr std::uint8_t SCAN_RIGHT = 77;
inline constexpr std::uint8_t SCAN_END = 79;
inline constexpr std::uint8_t SCAN_DOWN = 80;
inline constexpr std::uint8_t SCAN_PGDN = 81;
inline constexpr std::uint8_t SCAN_INS = 82;
inline constexpr std::uint8_t SCAN_DEL = 83;
inline constexpr std::uint8_t SCAN_SHIFT_F1 = 84;  // Shift-F1..F10 are 84..93
inline constexpr std::uint8_t SCAN_CTRL_F1 = 94;   // Ctrl-F1..F10 are 94..103
inline constexpr std::uint8_t SCAN_ALT_F1 = 104;   // Alt-F1..F10 are 104..113
inline constexpr std::uint8_t SCAN_CTRL_LEFT = 115;
inline constexpr std::uint8_t SCAN_CTRL_RIGHT = 116;
inline constexpr std::uint8_t SCAN_CTRL_END = 117;
inline constexpr std::uint8_t SCAN_CTRL_PGDN = 118;
inline constexpr std::uint8_t SCAN_CTRL_HOME = 119;
inline constexpr std::uint8_t SCAN_ALT_1 = 120;  // Alt-1..Alt-9, Alt-0 are 120..129
inline constexpr std::uint8_t SCAN_ALT_MINUS = 130;
inline constexpr std::uint8_t SCAN_ALT_EQUALS = 131;
inline constexpr std::uint8_t SCAN_CTRL_PGUP = 132;
inline constexpr std::uint8_t SCAN_CTRL_UP = 141;
inline constexpr std::uint8_t SCAN_CTRL_DOWN = 145;
