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
constexpr int records_in(std::size_t file_bytes) {
    return static_cast<int>(file_bytes / RECORD_BYTES);
}

// A run of bytes without its trailing blanks: the text a field shows.
inline std::string_view record_trim_blanks(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return bytes;
}
