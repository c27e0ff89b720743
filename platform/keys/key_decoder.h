// Turns the bytes a terminal sends into PC keystrokes: the key strings of
// terminfo and of the common terminals (xterm, the Linux console, rxvt,
// screen and tmux) with their modifier forms and Esc-prefixed Alt keys into
// 0 plus the PC scan code, text from the terminal's character set into CP437
// character codes. The grammar of terminal input lives here; which key a
// sequence stands for comes from the key table (pc_keys.h). Pure: no
// terminal, no clock; the caller tells it when the wait for the rest of a
// sequence has run out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/pc_keys.h"
#include "platform/pc/keyboard.h"
#include "platform/text/ascii.h"

// single_byte: another character set of one byte a character (ISO-8859-15,
// KOI8-R, ...), read through the table key_decoder_read_charset makes.
enum class KeyInputEncoding : std::uint8_t { utf8, latin1, ascii, single_byte };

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
    std::uint8_t backspace_byte = CHAR_DEL;  // what the terminal's Backspace key sends
    // Keys the terminal sends as one control byte (at386's Shift-Tab is ^]),
    // by that byte; a character of 0 and scan code 0 where it sends none.
    std::array<Keystroke, CHAR_FIRST_PRINTABLE> control_keys{};
    KeyDecoderSkip skip = KeyDecoderSkip::none;
    // single_byte: the CP437 code of each byte from 128 on, 0 where CP437
    // has none; the glyph of a control code has that code (1..31, 127).
    std::array<std::uint8_t, 128> high_bytes{};
};

// Sets up a decoder with the terminal's own key strings (from terminfo:
// arrows, Home, End, Page Up/Down, Ins, Del, F1..F10, Shift-Tab, Backspace);
// the usual xterm forms, with and without modifiers, are added to them.
// A string of one control byte is that key, except for the bytes whose
// meaning is fixed (Tab, Enter, Esc, Backspace, Ctrl-\); other strings
// that do not start with Esc, or are longer than the decoder keeps, are
// left out: they could not be told from typing.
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
// nl_langinfo(CODESET) names it; single_byte for any set but UTF-8,
// ISO-8859-1 and ASCII.
KeyInputEncoding key_decoder_encoding_for(const char* codeset);
// Reads the bytes from 128 on of a single_byte character set into the
// decoder's table. A byte that is no character of its own in that set (a
// part of a longer one) comes out as none.
void key_decoder_read_charset(KeyDecoder& decoder, const char* codeset);

// The wait key_decoder_waiting asks for.
inline constexpr int KEY_DECODER_WAIT_MS = 50;
