// Prompt files as text for people and version control, one line a record, and
// the way back to the same bytes; the record comparison and the in-place
// change of one record that kelmor-text offers on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompt_record.h"
#include "platform/text/ascii.h"
#include "tools/file_safety.h"

// The first line of every text; the number is the version of the format.
inline constexpr std::string_view PROMPT_TEXT_HEADER = "kelmor-text 1";

// The largest prompt file kelmor-text reads or makes: a DOS program such as
// PCBoard reaches a file's bytes through signed 32-bit positions, so a file
// of 2 GiB or more is no prompt file any of them can read.
inline constexpr std::uint64_t PROMPT_FILE_MAX_BYTES = 2147483647;

// The whole file as text: the header, then the lines of every record and of
// a partial last record.
std::string prompt_text_dump(std::string_view file);

// Digits of the record numbers in a text of a file with this many records
// (and a partial one); at least 4, so that texts of most files line up.
int prompt_text_number_width(std::size_t records);
// The line of one record (80 bytes), and its line of bytes 76..79 when they
// are not blank; each line ends with a newline.
std::string prompt_text_record_lines(std::size_t number, int number_width, std::string_view record);
// The line of the piece of fewer than 80 bytes at the end of a file.
std::string prompt_text_partial_line(std::size_t number, int number_width, std::string_view piece);

struct PromptTextError {
    int line;  // 1-based line of the text
    std::string message;
};

struct PromptTextParse {
    std::string file;  // the bytes of the prompt file; incomplete when errors is not empty
    std::vector<PromptTextError> errors;
};

// Reads a text back into the bytes of the prompt file. Every malformed line
// is reported, up to PROMPT_TEXT_MAX_ERRORS; then the parse stops.
inline constexpr std::size_t PROMPT_TEXT_MAX_ERRORS = 20;
PromptTextParse prompt_text_parse(std::string_view text);

// Bytes written as in a record line: printable ASCII as itself, \\ for a
// backslash, code page 437 glyphs in UTF-8, the rest as \xHH; with
// visible_edges, a blank at either end as \x20 too.
std::string prompt_text_encode(std::string_view bytes, bool visible_edges);

// A text with every letter and its combining marks composed into one
// character where Unicode has one (NFC: "a" and U+0308 become "ä"), as an
// editor that writes decomposed letters (common on macOS) cannot be told
// to; code page 437 has bytes for the composed letters only. Bytes that are
// not UTF-8 stay as they are.
std::string prompt_text_composed(std::string_view text);

// A text written as in a record line (printable ASCII, \\ and \xHH escapes,
// UTF-8 characters of code page 437, composed first) as the bytes it stands
// for. False, with the reason in error, when it is malformed.
bool prompt_text_decode(std::string_view text, std::string& bytes, std::string& error);
// What is wrong in a text as prompt_text_decode reads it, every fault and
// not only the first: where it starts in the composed text, and for a
// character code page 437 has no printable byte for, its code point (0 for
// the other faults: an escape, a control character, bytes that are not
// UTF-8).
struct PromptTextFault {
    std::size_t offset;
    char32_t code_point;
    std::string message;
};
std::vector<PromptTextFault> prompt_text_faults(std::string_view written);

// A code point as messages name it: U+20AC.
std::string prompt_text_code_point_name(char32_t code_point);

// A text from outside (a file name, a PO file's string) as a message shows
// it: control characters and bytes that are not UTF-8 as \xHH, so that
// none reaches the terminal raw; the rest as it is.
std::string prompt_text_shown(std::string_view text);

// The same for a code: exactly one character.
bool prompt_text_decode_code(std::string_view text, std::uint8_t& code, std::string& error);

// Where the file changes when a record gets a new text (and code), and to
// what; nothing else of the file is written. The file has file_size bytes;
// present holds its bytes of that record, as far as the file has them. A
// record beyond the file's records is refused unless grow is set: then the
// file grows by blank records, a partial last record completed with blanks.
// The plan is what file_safety_change_in_place carries out.
struct PromptTextChange {
    std::uint64_t number = 0;  // 1-based record number
    bool set_code = false;
    std::uint8_t code = CHAR_BLANK;
    std::string text;  // decoded bytes; blanks fill the rest of bytes 1..75
    bool grow = false;
};
bool prompt_text_plan_change(std::uint64_t file_size, std::string_view present,
                             const PromptTextChange& change, FileSafetyWrite& write,
                             std::string& error);

// The record-by-record comparison of two files, in the lines of the text:
// "-" and the first file's lines, "+" and the second's, for every record that
// differs in any byte (records only one file has differ too; so does a partial
// last record). With same, only the first file's lines of the records whose
// texts (bytes 1..75) are identical. Gives whether any record differs.
bool prompt_text_diff(std::string_view file1, std::string_view file2, bool same, std::string& out);
