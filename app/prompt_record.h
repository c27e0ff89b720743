// The prompt file format: a flat array of 80-byte records with no header, a
// one-byte code and 79 bytes of blank-padded text each. The editor and the
// command-line tools share these numbers and helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int RECORD_BYTES = 80;
inline constexpr int RECORD_TEXT_BYTES = 79;         // bytes 1..79 of a record
inline constexpr int RECORD_EDITED_TEXT_BYTES = 75;  // bytes 1..75 are shown and edited
inline constexpr int RECORD_CODE_OFFSET = 0;
inline constexpr int RECORD_TEXT_OFFSET = 1;
// Bytes 76..79 of a record: part of its text, but never shown or edited.
inline constexpr int RECORD_HIDDEN_OFFSET = RECORD_TEXT_OFFSET + RECORD_EDITED_TEXT_BYTES;
inline constexpr int RECORD_HIDDEN_BYTES = RECORD_BYTES - RECORD_HIDDEN_OFFSET;
inline constexpr int RECORD_BUFFER_BYTES = 65520;  // one 64 KiB block, less a paragraph
inline constexpr int MAX_RECORDS = RECORD_BUFFER_BYTES / RECORD_BYTES;  // 819

struct PromptRecord {
    std::uint8_t code;
    std::uint8_t text[RECORD_TEXT_BYTES];
};
static_assert(sizeof(PromptRecord) == RECORD_BYTES);

// Offset of record n (1-based) from the start of a file or buffer.
constexpr std::size_t record_offset(int n) {
    return static_cast<std::size_t>(n - 1) * RECORD_BYTES;
}

// Whole records in a file of this many bytes (a shorter piece at the end is
// not a record).
constexpr std::size_t records_in(std::size_t file_bytes) {
    return file_bytes / RECORD_BYTES;
}

// A run of bytes without its trailing blanks: the text a field shows.
inline std::string_view record_trim_blanks(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return bytes;
}

// Record n (1-based) of a file's bytes: shorter where the file ends inside
// it, empty past the end.
inline std::string_view record_at(std::string_view file, std::size_t n) {
    constexpr auto bytes = static_cast<std::size_t>(RECORD_BYTES);
    std::size_t slots = (file.size() + bytes - 1) / bytes;
    if (n == 0 || n > slots) return {};
    return file.substr((n - 1) * bytes, bytes);
}

// Bytes 1..75 of a record without their trailing blanks: what its field
// shows.
inline std::string_view record_shown_text(std::string_view record) {
    if (record.size() <= static_cast<std::size_t>(RECORD_TEXT_OFFSET)) return {};
    return record_trim_blanks(record.substr(RECORD_TEXT_OFFSET, RECORD_EDITED_TEXT_BYTES));
}

// Bytes 76..79 of a record, as far as it has them.
inline std::string_view record_hidden_bytes(std::string_view record) {
    if (record.size() <= static_cast<std::size_t>(RECORD_HIDDEN_OFFSET)) return {};
    return record.substr(RECORD_HIDDEN_OFFSET, RECORD_HIDDEN_BYTES);
}
