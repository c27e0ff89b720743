// Shared pieces of the editor's end-to-end tests: a scratch directory per
// test, prompt files built record by record and read back byte for byte, the
// editor's fixed texts, and the options that start it in a pseudo-terminal.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "version.h"

inline constexpr int E2E_RECORD_BYTES = 80;
inline constexpr int E2E_SHOWN_TEXT_BYTES = 75;  // bytes 1..75 of a record
inline constexpr int E2E_MAX_RECORDS = 819;
inline constexpr int E2E_BUFFER_BYTES = E2E_MAX_RECORDS * E2E_RECORD_BYTES;
// Long enough for the 3 s pause after every DOS error report, with room.
inline constexpr int E2E_REPORT_TIMEOUT_MS = 30000;

// A directory of its own under /tmp, removed with everything in it.
struct ScratchDirectory {
    std::string path;

    ScratchDirectory() {
        char name[] = "/tmp/kelmor-e2e-XXXXXX";
        const char* made = mkdtemp(name);
        if (made != nullptr) path = made;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One 80-byte record: the code, the shown text padded with blanks to 75
// bytes, then the four bytes that are never shown.
inline std::string prompt_record(char code, std::string_view text,
                                 std::string_view hidden = "    ") {
    std::string record(E2E_RECORD_BYTES, ' ');
    record[0] = code;
    record.replace(1, std::min<std::size_t>(text.size(), E2E_SHOWN_TEXT_BYTES),
                   text.substr(0, E2E_SHOWN_TEXT_BYTES));
    record.replace(1 + E2E_SHOWN_TEXT_BYTES, std::min<std::size_t>(hidden.size(), 4),
                   hidden.substr(0, 4));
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

inline std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

// Where record n (1-based) starts in a file.
inline std::size_t record_start(int n) {
    return static_cast<std::size_t>(n - 1) * E2E_RECORD_BYTES;
}

inline const std::string& usage_text() {
    static const std::string text =
        "Use this program to edit your PCBoard 14.x-15.x PCBTEXT files.\r\n"
        "\r\n"
        "Usage: kelmor [drive:][\\path\\]pcbtext1 {[drive:][\\path\\]pcbtext2} \r\n";
    return text;
}

inline constexpr const char* SIGN_OFF_TITLE = "kelmor " KELMOR_VERSION " (" KELMOR_RELEASE_DATE ")";
inline constexpr const char* SIGN_OFF_CREDIT =
    "A prompt file editor for PCBoard 14.x-15.x, made for Unix terminals.";

inline std::string sign_off_text() {
    return std::string("\r\n") + SIGN_OFF_TITLE + "\r\n" + SIGN_OFF_CREDIT + "\r\n";
}

// kelmor on these files, started in dir so that names stay short.
inline PtyOptions kelmor_options(
    const std::string& dir, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment = {}) {
    PtyOptions options;
    options.directory = dir;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return options;
}

// The edit loop has started: the first field is being edited.
inline bool editing_screen_is_up(const PtySession& session) {
    return session.screen_text().find("ESC [exit]") != std::string::npos &&
           session.screen_text().find("OVR") != std::string::npos;
}

// The terminal's rows from the top down to the last one that is not empty.
inline std::vector<std::string> screen_lines(const PtySession& session) {
    std::vector<std::string> lines;
    for (int row = 0; row < session.rows(); ++row)
        lines.push_back(session.row_text(row));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}
