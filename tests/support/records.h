// Prompt files built record by record, as fixtures: the numbers of the
// format are written out here on their own, so that a test does not take
// them from the code under test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int TEST_RECORD_BYTES = 80;
inline constexpr int TEST_SHOWN_TEXT_BYTES = 75;  // bytes 1..75 of a record
inline constexpr int TEST_HIDDEN_BYTES = 4;       // bytes 76..79, never shown
inline constexpr int TEST_MAX_RECORDS = 819;
inline constexpr int TEST_BUFFER_BYTES = TEST_MAX_RECORDS * TEST_RECORD_BYTES;

// One 80-byte record: the code, the shown text cut or padded with blanks to
// 75 bytes, then the four hidden bytes, padded with blanks.
inline std::string prompt_record(char code, std::string_view text, std::string_view hidden = "") {
    std::string record(TEST_RECORD_BYTES, ' ');
    record[0] = code;
    record.replace(1, std::min<std::size_t>(text.size(), TEST_SHOWN_TEXT_BYTES),
                   text.substr(0, TEST_SHOWN_TEXT_BYTES));
    record.replace(1 + TEST_SHOWN_TEXT_BYTES,
                   std::min<std::size_t>(hidden.size(), TEST_HIDDEN_BYTES),
                   hidden.substr(0, TEST_HIDDEN_BYTES));
    return record;
}

// Records that tell their file and number apart, with non-blank hidden
// bytes: the codes run through the letters, the texts say "<word> n".
inline std::string numbered_records(int count, char first_code, std::string_view word,
                                    std::string_view hidden = "#@!~") {
    std::string bytes;
    for (int n = 1; n <= count; ++n)
        bytes += prompt_record(static_cast<char>(first_code + (n - 1) % 26),
                               std::string(word) + " " + std::to_string(n), hidden);
    return bytes;
}

// Records that hold every byte value as a code, in the texts and in the
// hidden bytes, each in many neighbours: 300 of them run through the 256
// bytes several times over.
inline std::string every_byte_records(int count = 300) {
    std::string bytes;
    auto byte = [](int n) { return static_cast<char>(n % 256); };
    for (int n = 0; n < count; ++n) {
        std::string text;
        for (int i = 0; i < TEST_SHOWN_TEXT_BYTES; ++i)
            text += byte(n * 7 + i);
        std::string hidden;
        for (int i = 0; i < TEST_HIDDEN_BYTES; ++i)
            hidden += byte(n * 3 + i * 97);
        bytes += prompt_record(byte(n * 5), text, hidden);
    }
    return bytes;
}

inline std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

// Where record n (1-based) starts in a file.
inline std::size_t record_start(int n) {
    return static_cast<std::size_t>(n - 1) * TEST_RECORD_BYTES;
}

// The shown text of record n without its trailing blanks.
inline std::string shown_text(const std::string& file, int n) {
    std::string text = file.substr(record_start(n) + 1, TEST_SHOWN_TEXT_BYTES);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
