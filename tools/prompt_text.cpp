#include "tools/prompt_text.h"

#include <uninorm.h>
#include <unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/text/ascii.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace {

constexpr char ESCAPE = '\\';
constexpr std::uint8_t FIRST_HIGH_BYTE = 128;
constexpr std::uint8_t TAB = 9;
constexpr char32_t NO_BREAK_SPACE = 0xA0;
constexpr int MIN_NUMBER_WIDTH = 4;
constexpr std::string_view BLANK_ESCAPE = "\\x20";
constexpr std::string_view HIDDEN_KEYWORD = "bytes 76-79:";
constexpr std::string_view PARTIAL_KEYWORD = "partial:";
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Record numbers are offsets in a file: kept far below where (n * 80) could
// overflow a file offset.
constexpr std::uint64_t MAX_RECORD_NUMBER = 999'999'999'999'999;

// Two lower-case digits in every case, since decode_unit takes exactly two: byte 27 gives \x1b and
// byte 5 gives \x05.
std::string hex_escape(std::uint8_t byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    return buffer;
}

// A glyph stands for its byte in the text when reading it back gives that
// byte again, and when it is not a blank that would hide the byte.
bool glyph_is_lossless(std::uint8_t byte) {
    char32_t code_point = cp437_to_unicode(byte);
    return code_point >= FIRST_HIGH_BYTE && code_point != NO_BREAK_SPACE &&
           cp437_from_unicode(code_point) == byte;
}

// The spelling of every byte, built on the first call and shared by later ones. Whatever is put
// here must be read back by decode_unit as the same byte, or a dump no longer returns to its file.
const std::array<std::string, 256>& encodings() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (std::size_t i = 0; i < t.size(); ++i) {
            auto byte = static_cast<std::uint8_t>(i);
            // Tested before the printable range, which contains the backslash: written as itself
            // it would start an escape when read back.
            if (byte == ESCAPE)
                t[i] = "\\\\";
            else if (byte >= CHAR_FIRST_PRINTABLE && byte <= CHAR_LAST_PRINTABLE)
                t[i] = std::string(1, static_cast<char>(byte));
            else if (byte >= FIRST_HIGH_BYTE && glyph_is_lossless(byte))
                t[i] = std::string(cp437_glyph_utf8(byte));
            else
                t[i] = hex_escape(byte);
        }
        return t;
    }();
    return table;
}

// visible_edges: a blank at the start or the end is escaped, for fields whose
// edges a reader (or an editor that drops trailing blanks) could not see.
void append_encoded(std::string& out, std::string_view bytes, bool visible_edges) {
    const auto& table = encodings();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        // Just the outermost blank at each end is escaped, which is enough to make the inner ones
        // visible: two blanks and an A become \x20, a blank and A. A field of a single blank gives
        // one \x20, not two.
        if (byte == CHAR_BLANK && visible_edges && (i == 0 || i + 1 == bytes.size()))
            out += BLANK_ESCAPE;
        else
            out += table[byte];
    }
}

// Pads with zeros on the left and never cuts: with width 4, 7 becomes 0007 and 12345 stays 12345.
void append_number(std::string& out, std::uint64_t number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

// cp437_from_unicode searches the glyph table; a text of thousands of
// glyphs asks for the same few characters again and again.
int byte_of_glyph(char32_t code_point) {
    constexpr std::size_t REMEMBERED = 0x10000;  // the glyphs are all below this
    // Differs from the bytes 0 to 255. Negative answers are remembered too, so a character without
    // a byte is not searched for again and again.
    constexpr std::int16_t NOT_ASKED = -2;
    static std::vector<std::int16_t> remembered(REMEMBERED, NOT_ASKED);
    // Larger code points would index past the table, so they are looked up directly each time.
    if (code_point >= REMEMBERED) return cp437_from_unicode(code_point);
    std::int16_t& byte = remembered[code_point];
    if (byte == NOT_ASKED) byte = static_cast<std::int16_t>(cp437_from_unicode(code_point));
    return byte;
}

// One character of a field at pos: its byte, and pos moved past it.
bool decode_unit(std::string_view text, std::size_t& pos, std::uint8_t& byte, std::string& error) {
    auto first = static_cast<std::uint8_t>(text[pos]);
    if (first == ESCAPE) {
        if (pos + 1 >= text.size()) {
            error = "a backslash ends the line; a backslash itself is written \\\\";
            return false;
        }
        char kind = text[pos + 1];
        if (kind == ESCAPE) {
            byte = static_cast<std::uint8_t>(ESCAPE);
            pos += 2;
            return true;
        }
        if (kind == 'x') {
            auto hex_value = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            int high = pos + 2 < text.size() ? hex_value(text[pos + 2]) : -1;
            int low = pos + 3 < text.size() ? hex_value(text[pos + 3]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x takes two hexadecimal digits, as in \\x1b";
                return false;
            }
            byte = static_cast<std::uint8_t>(high * 16 + low);
            pos += 4;
            return true;
        }
        auto shown = static_cast<std::uint8_t>(kind);
        error = shown >= CHAR_FIRST_PRINTABLE && shown <= CHAR_LAST_PRINTABLE
                    ? std::string("unknown escape \\") + kind
                    : std::string("unknown escape");
        error += "; the escapes are \\\\ and \\xHH";
        return false;
    }
    if (first >= CHAR_FIRST_PRINTABLE && first <= CHAR_LAST_PRINTABLE) {
        byte = first;
        pos += 1;
        return true;
    }
    if (first < CHAR_FIRST_PRINTABLE || first == CHAR_DEL) {
        error = first == TAB ? "a tab" : "control character " + std::to_string(first);
        error += " must be written as the escape " + hex_escape(first);
        return false;
    }
    char32_t code_point = 0;
    int length = utf8_next(text.substr(pos), code_point);
    if (length <= 0) {
        error = "bytes that are not UTF-8 text";
        return false;
    }
    int cp437 = byte_of_glyph(code_point);
    if (cp437 < 0) {
        error = "character " + prompt_text_code_point_name(code_point) +
                " has no byte in code page 437";
        return false;
    }
    if (cp437 < CHAR_FIRST_PRINTABLE || cp437 == CHAR_DEL) {
        auto control = static_cast<std::uint8_t>(cp437);
        error = "character " + prompt_text_code_point_name(code_point) +
                " is the glyph of control byte " + std::to_string(control) +
                "; if that byte is meant, write " + hex_escape(control);
        return false;
    }
    byte = static_cast<std::uint8_t>(cp437);
    pos += static_cast<std::size_t>(length);
    return true;
}

// The record number at the start of a line; false when there is none or it
// is too large to be one.
bool parse_number(std::string_view line, std::size_t& pos, std::uint64_t& number) {
    number = 0;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        auto digit = static_cast<std::uint64_t>(line[pos] - '0');
        // Tests before multiplying, so number * 10 + digit never passes the limit and cannot
        // overflow. A first digit always fits; a failure for size therefore leaves pos above 0,
        // which is how the caller tells it from a line without a number. Leading zeros do no harm:
        // 0007 is 7.
        if (number > (MAX_RECORD_NUMBER - digit) / 10) return false;
        number = number * 10 + digit;
        ++pos;
    }
    return pos > start;
}

// What one line leaves for the next. The line handlers report through fail, which stamps the
// current line, so line must be raised before a line is handled.
struct Parser {
    PromptTextParse result;
    int line = 0;
    std::uint64_t next_number = 1;    // of the next record line
    std::uint64_t hidden_number = 0;  // record whose bytes 76..79 may follow; 0: none
    bool partial_seen = false;

    void fail(std::string message) { result.errors.push_back({line, std::move(message)}); }
};

std::string record_label(std::uint64_t number) {
    return "record " + std::to_string(number);
}

// Reads the code, one blank and the text from what follows the record number, and appends a full
// record to the file. Any fault is reported and nothing is appended. A line with a code and no
// text is valid and gives a blank text.
void parse_record(Parser& p, std::uint64_t number, std::string_view rest) {
    std::size_t pos = 0;
    std::uint8_t code = CHAR_BLANK;
    std::string error;
    if (rest.empty()) {
        p.fail(record_label(number) + " has no code");
        return;
    }
    if (!decode_unit(rest, pos, code, error)) {
        p.fail(record_label(number) + ", code: " + error);
        return;
    }
    std::string_view text_field;
    if (pos < rest.size()) {
        if (rest[pos] != ' ') {
            p.fail(record_label(number) +
                   ": the code is one character, followed by a blank and the text");
            return;
        }
        // One blank is the separator; further blanks belong to the text, so a text that starts
        // with a blank shows two in a row.
        text_field = rest.substr(pos + 1);
    }
    std::string text;
    if (!prompt_text_decode(text_field, text, error)) {
        p.fail(record_label(number) + ", text: " + error);
        return;
    }
    // Trimmed before the length is checked, so blanks typed after a text that fits do not make it
    // too long.
    text = std::string(record_trim_blanks(text));
    if (text.size() > static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES)) {
        p.fail(record_label(number) + ": the text is " + std::to_string(text.size()) +
               " bytes long; at most " + std::to_string(RECORD_EDITED_TEXT_BYTES) + " fit");
        return;
    }
    // After an error anywhere in the text the file is worthless, but the checks above still run so
    // that later faults are reported in the same pass.
    if (!p.result.errors.empty()) return;
    std::string& file = p.result.file;
    file += static_cast<char>(code);
    file += text;
    // The padding runs to the end of the whole text field, past the edited part. Bytes 76..79 thus
    // start as blanks, and parse_hidden overwrites them if their line follows.
    file.append(static_cast<std::size_t>(RECORD_TEXT_BYTES) - text.size(),
                static_cast<char>(CHAR_BLANK));
}

// The data after a keyword: one blank separates them.
bool keyword_data(Parser& p, std::string_view rest, std::string_view keyword,
                  std::string_view& data) {
    // Callers have found the keyword at the start of rest, so the offset is within it. A keyword
    // with nothing after it gives empty data and succeeds; whether that is allowed is up to the
    // caller.
    data = rest.substr(keyword.size());
    if (data.empty()) return true;
    if (data[0] != ' ') {
        p.fail(std::string("a blank follows \"") + std::string(keyword) + "\"");
        return false;
    }
    data.remove_prefix(1);
    return true;
}

// Fills in the last bytes of the record that was just read. It depends on hidden_number, which
// parse_data_line sets for a record line and clears for a partial one.
void parse_hidden(Parser& p, std::uint64_t number, std::string_view rest) {
    // 0 means that no record is waiting, so a line numbered 0 must be turned away explicitly or it
    // would match.
    if (number == 0 || number != p.hidden_number) {
        p.fail("bytes 76-79 of " + record_label(number) + " belong right after its line");
        return;
    }
    // Cleared at once, so a second such line for the same record is refused.
    p.hidden_number = 0;
    std::string_view data;
    if (!keyword_data(p, rest, HIDDEN_KEYWORD, data)) return;
    std::string bytes;
    std::string error;
    if (!prompt_text_decode(data, bytes, error)) {
        p.fail(record_label(number) + ", bytes 76-79: " + error);
        return;
    }
    bytes = std::string(record_trim_blanks(bytes));
    if (bytes.size() > static_cast<std::size_t>(RECORD_HIDDEN_BYTES)) {
        p.fail(record_label(number) + ": bytes 76-79 are " + std::to_string(RECORD_HIDDEN_BYTES) +
               " bytes; this line gives " + std::to_string(bytes.size()));
        return;
    }
    if (!p.result.errors.empty()) return;
    std::string& file = p.result.file;
    // With no errors so far, the file ends in the record this line belongs to. As many bytes are
    // replaced as are given, so the size stays: for a single record and data AB, bytes 76 and 77
    // are overwritten and 78 and 79 keep their blanks.
    file.replace(file.size() - static_cast<std::size_t>(RECORD_HIDDEN_BYTES), bytes.size(), bytes);
}

// Appends the short piece that ends a file. Unlike a record's text it is not trimmed, because
// blanks at its end count towards the length of the file.
void parse_partial(Parser& p, std::uint64_t number, std::string_view rest) {
    std::string_view data;
    if (!keyword_data(p, rest, PARTIAL_KEYWORD, data)) return;
    std::string bytes;
    std::string error;
    if (!prompt_text_decode(data, bytes, error)) {
        p.fail(record_label(number) + ", partial: " + error);
        return;
    }
    if (bytes.empty() || bytes.size() >= static_cast<std::size_t>(RECORD_BYTES)) {
        p.fail("a partial record holds 1 to " + std::to_string(RECORD_BYTES - 1) +
               " bytes; this line gives " + std::to_string(bytes.size()));
        return;
    }
    if (!p.result.errors.empty()) return;
    p.result.file += bytes;
}

void parse_data_line(Parser& p, std::string_view line) {
    std::size_t pos = 0;
    std::uint64_t number = 0;
    if (!parse_number(line, pos, number)) {
        p.fail(pos > 0 ? "the record number is too large"
                       : "a line holds a record and starts with its number (or is a comment, "
                         "starting with #)");
        return;
    }
    if (pos < line.size() && line[pos] != ' ') {
        p.fail("a blank follows the record number");
        return;
    }
    std::string_view rest = pos < line.size() ? line.substr(pos + 1) : std::string_view();
    if (p.partial_seen) {
        p.fail("the partial record ends the file; no line of records may follow it");
        return;
    }
    if (rest.starts_with(HIDDEN_KEYWORD)) {
        parse_hidden(p, number, rest);
        return;
    }
    if (number != p.next_number) {
        p.fail(record_label(p.next_number) + " belongs here, not " + record_label(number) +
               " (records are numbered from 1 without gaps)");
    }
    p.next_number = number + 1;
    if (rest.starts_with(PARTIAL_KEYWORD)) {
        p.partial_seen = true;
        p.hidden_number = 0;
        parse_partial(p, number, rest);
        return;
    }
    p.hidden_number = number;
    parse_record(p, number, rest);
}

// True for an empty line as well, which the caller relies on before it looks at the first
// character. A tab does not count as a blank.
bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string prompt_text_encode(std::string_view bytes, bool visible_edges) {
    std::string out;
    append_encoded(out, bytes, visible_edges);
    return out;
}

// 120 records need 3 digits and get 4; 12345 records get 5.
int prompt_text_number_width(std::size_t records) {
    int width = static_cast<int>(std::to_string(records).size());
    return std::max(width, MIN_NUMBER_WIDTH);
}

std::string prompt_text_record_lines(std::size_t number, int number_width,
                                     std::string_view record) {
    std::string out;
    append_number(out, number, number_width);
    out += ' ';
    append_encoded(out, record.substr(0, 1), true);
    std::string_view text = record_shown_text(record);
    if (!text.empty()) {
        out += ' ';
        append_encoded(out, text, false);
    }
    out += '\n';
    std::string_view hidden = record_trim_blanks(record_hidden_bytes(record));
    if (!hidden.empty()) {
        append_number(out, number, number_width);
        out += ' ';
        out += HIDDEN_KEYWORD;
        out += ' ';
        append_encoded(out, hidden, true);
        out += '\n';
    }
    return out;
}

std::string prompt_text_partial_line(std::size_t number, int number_width, std::string_view piece) {
    std::string out;
    append_number(out, number, number_width);
    out += ' ';
    out += PARTIAL_KEYWORD;
    out += ' ';
    // The piece is written untrimmed and with its edges visible, so its length survives: AB and a
    // blank become AB\x20, which reads back as three bytes.
    append_encoded(out, piece, true);
    out += '\n';
    return out;
}

namespace {

// The lines of the n-th 80-byte slot of a file: a record, a partial record,
// or nothing past the end.
std::string slot_lines(std::string_view file, std::size_t n, int width) {
    std::string_view piece = record_at(file, n);
    if (piece.empty()) return {};
    if (piece.size() < static_cast<std::size_t>(RECORD_BYTES))
        return prompt_text_partial_line(n, width, piece);
    return prompt_text_record_lines(n, width, piece);
}

// Rounds up so that a partial record counts: 160 bytes are 2 slots, and 161 bytes give (161 + 79)
// / 80 = 3.
std::size_t slots_in(std::string_view file) {
    return (file.size() + static_cast<std::size_t>(RECORD_BYTES) - 1) /
           static_cast<std::size_t>(RECORD_BYTES);
}

}  // namespace

// An empty file gives the header line alone, which prompt_text_parse reads back as an empty file
// without errors.
std::string prompt_text_dump(std::string_view file) {
    std::string out(PROMPT_TEXT_HEADER);
    out += '\n';
    std::size_t slots = slots_in(file);
    int width = prompt_text_number_width(slots);
    for (std::size_t n = 1; n <= slots; ++n)
        out += slot_lines(file, n, width);
    return out;
}

PromptTextParse prompt_text_parse(std::string_view text) {
    Parser p;
    if (text.starts_with(UTF8_BYTE_ORDER_MARK)) text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines as a DOS or Windows editor ends them.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++p.line;
        if (p.line == 1) {
            if (record_trim_blanks(line) == PROMPT_TEXT_HEADER) continue;
            if (line.starts_with("kelmor-text "))
                p.fail("this format version is not known; this kelmor-text reads \"" +
                       std::string(PROMPT_TEXT_HEADER) + "\"");
            else
                p.fail("not a kelmor-text dump: its first line is \"" +
                       std::string(PROMPT_TEXT_HEADER) + "\"");
            return p.result;
        }
        if (is_blank_line(line) || line[0] == '#') continue;
        parse_data_line(p, line);
        std::vector<PromptTextError>& errors = p.result.errors;
        if (errors.size() >= PROMPT_TEXT_MAX_ERRORS) {
            bool more = errors.size() > PROMPT_TEXT_MAX_ERRORS || !text.empty();
            errors.resize(PROMPT_TEXT_MAX_ERRORS);
            if (more) p.fail("too many errors; the rest is not read");
            break;
        }
    }
    if (p.line == 0) {
        p.line = 1;
        p.fail("the text is empty; a dump starts with \"" + std::string(PROMPT_TEXT_HEADER) + "\"");
    }
    if (!p.result.errors.empty()) p.result.file.clear();
    return p.result;
}

std::string prompt_text_composed(std::string_view text) {
    // ASCII is its own composed form, so the common case skips the normalisation.
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<std::uint8_t>(c) < FIRST_HIGH_BYTE; });
    if (ascii) return std::string(text);
    // Only the part up to the first bytes that are not UTF-8 is composed:
    // the normalisation would put U+FFFD in their place, and the decoding
    // is to name them.
    auto units = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* bad = u8_check(units, text.size());
    std::size_t valid = bad == nullptr ? text.size() : static_cast<std::size_t>(bad - units);
    if (valid == 0) return std::string(text);
    std::size_t length = 0;
    // Given no buffer, u8_normalize allocates the result with malloc, so it is released with free
    // below.
    std::uint8_t* composed = u8_normalize(UNINORM_NFC, units, valid, nullptr, &length);
    if (composed == nullptr) throw std::bad_alloc();  // ENOMEM, its one failure on valid text
    std::string out(reinterpret_cast<const char*>(composed), length);
    std::free(composed);
    out += text.substr(valid);
    return out;
}

// Composes first and decodes after, so an a followed by U+0308 becomes one character with a byte
// of its own. On failure bytes holds what was decoded before the fault.
bool prompt_text_decode(std::string_view written, std::string& bytes, std::string& error) {
    bytes.clear();
    std::string text = prompt_text_composed(written);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::uint8_t byte = 0;
        if (!decode_unit(text, pos, byte, error)) return false;
        bytes += static_cast<char>(byte);
    }
    return true;
}

std::vector<PromptTextFault> prompt_text_faults(std::string_view written) {
    std::vector<PromptTextFault> faults;
    std::string text = prompt_text_composed(written);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::uint8_t byte = 0;
        std::string error;
        std::size_t start = pos;
        if (decode_unit(text, pos, byte, error)) continue;
        char32_t code_point = 0;
        int length = utf8_next(std::string_view(text).substr(start), code_point);
        bool character = length > 1;
        faults.push_back({start, character ? code_point : 0, std::move(error)});
        pos = start + (character ? static_cast<std::size_t>(length) : 1);
    }
    return faults;
}

std::string prompt_text_code_point_name(char32_t code_point) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
    return buffer;
}

std::string prompt_text_shown(std::string_view text) {
    constexpr char32_t FIRST_C1_CONTROL = 0x80;
    constexpr char32_t LAST_C1_CONTROL = 0x9F;
    std::string out;
    while (!text.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(text, code_point);
        bool control = length == 1 && (code_point < CHAR_FIRST_PRINTABLE || code_point == CHAR_DEL);
        bool c1_control =
            length > 1 && code_point >= FIRST_C1_CONTROL && code_point <= LAST_C1_CONTROL;
        if (length <= 0 || control || c1_control) {
            std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 1;
            for (std::size_t i = 0; i < bytes; ++i)
                out += hex_escape(static_cast<std::uint8_t>(text[i]));
            text.remove_prefix(bytes);
            continue;
        }
        out += text.substr(0, static_cast<std::size_t>(length));
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return out;
}

bool prompt_text_decode_code(std::string_view written, std::uint8_t& code, std::string& error) {
    std::string text = prompt_text_composed(written);
    std::size_t pos = 0;
    if (text.empty()) {
        error = "a code is one character; this one is empty";
        return false;
    }
    if (!decode_unit(text, pos, code, error)) return false;
    // The first character was valid but more follows. Here code has already been set, so callers
    // must go by the result.
    if (pos != text.size()) {
        error = "a code is one character (a blank is written \\x20)";
        return false;
    }
    return true;
}

bool prompt_text_plan_change(std::uint64_t file_size, std::string_view present,
                             const PromptTextChange& change, FileSafetyWrite& write,
                             std::string& error) {
    const auto record_bytes = static_cast<std::uint64_t>(RECORD_BYTES);
    std::uint64_t records = file_size / record_bytes;
    if (change.number < 1 || change.number > MAX_RECORD_NUMBER) {
        error = "a record number is 1 or more, with at most 15 digits";
        return false;
    }
    std::string_view text = record_trim_blanks(change.text);
    if (text.size() > static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES)) {
        error = "the text is " + std::to_string(text.size()) + " bytes long; at most " +
                std::to_string(RECORD_EDITED_TEXT_BYTES) + " fit";
        return false;
    }
    if (change.number > records && !change.grow) {
        error = "the file has " + std::to_string(records) + " record" + (records == 1 ? "" : "s") +
                "; record " + std::to_string(change.number) +
                " is beyond its end (--grow lets the file grow)";
        return false;
    }
    std::uint64_t offset = (change.number - 1) * record_bytes;
    if (change.number > records && offset + record_bytes > PROMPT_FILE_MAX_BYTES) {
        error = "record " + std::to_string(change.number) +
                " would make the file larger than a prompt file can be (" +
                std::to_string(PROMPT_FILE_MAX_BYTES) + " bytes)";
        return false;
    }
    write = FileSafetyWrite{};
    if (change.number <= records) {
        // Bytes 76..79 are kept by not writing them at all.
        write.offset = offset;
        write.bytes =
            std::string(present.substr(0, static_cast<std::size_t>(RECORD_HIDDEN_OFFSET)));
    } else if (offset < file_size) {
        // The partial last record, completed with blanks.
        write.offset = offset;
        write.bytes = std::string(present.substr(0, static_cast<std::size_t>(file_size - offset)));
    } else {
        write.offset = file_size;
        write.blank_fill = offset - file_size;
    }
    std::size_t wanted =
        change.number <= records ? static_cast<std::size_t>(RECORD_HIDDEN_OFFSET) : RECORD_BYTES;
    if (write.bytes.size() < wanted)
        write.bytes.append(wanted - write.bytes.size(), static_cast<char>(CHAR_BLANK));
    if (change.set_code) write.bytes[RECORD_CODE_OFFSET] = static_cast<char>(change.code);
    std::string field(text);
    field.resize(static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES), static_cast<char>(CHAR_BLANK));
    write.bytes.replace(static_cast<std::size_t>(RECORD_TEXT_OFFSET), field.size(), field);
    return true;
}

bool prompt_text_diff(std::string_view file1, std::string_view file2, bool same, std::string& out) {
    out.clear();
    std::size_t slots = std::max(slots_in(file1), slots_in(file2));
    int width = prompt_text_number_width(slots);
    const auto record_bytes = static_cast<std::size_t>(RECORD_BYTES);
    bool differ = false;
    auto append_prefixed = [&out](char prefix, const std::string& lines) {
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            out += prefix;
            out.append(lines, start, end - start + 1);
            start = end + 1;
        }
    };
    for (std::size_t n = 1; n <= slots; ++n) {
        std::string_view piece1 = record_at(file1, n);
        std::string_view piece2 = record_at(file2, n);
        if (piece1 != piece2) differ = true;
        if (same) {
            if (piece1.size() == record_bytes && piece2.size() == record_bytes &&
                record_shown_text(piece1) == record_shown_text(piece2))
                out += slot_lines(file1, n, width);
        } else if (piece1 != piece2) {
            append_prefixed('-', slot_lines(file1, n, width));
            append_prefixed('+', slot_lines(file2, n, width));
        }
    }
    return differ;
}
