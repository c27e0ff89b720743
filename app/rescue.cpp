#include "app/rescue.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/prompt_record.h"
#include "platform/host/process.h"
#include "platform/host/write_all.h"
#include "platform/text/locale_text.h"
#include "platform/text/utf8.h"
#include "platform/wait/wait.h"
#include "ui/console.h"
#include "ui/field.h"

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

namespace {

constexpr int MAX_SAVE_NAMES = 1000;
constexpr mode_t STATE_DIRECTORY_MODE = S_IRWXU;
constexpr mode_t PRIVATE_FILE_MODE = S_IRUSR | S_IWUSR;
constexpr mode_t PERMISSION_BITS = S_IRWXU | S_IRWXG | S_IRWXO;
// The longest ending write_new_file gives a name: ".save.999".
constexpr std::size_t SAVE_SUFFIX_BYTES = 9;
// What a shortened name keeps of the prompt file's name; the rest of it is
// a '~' and the 16 hexadecimal digits of the hash.
constexpr std::size_t SHORTENED_PREFIX_BYTES = 200;
constexpr std::uint64_t FNV_OFFSET_BASIS = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;

EditState* rescued_state = nullptr;
// Each file's buffer as it was loaded: a rescue is only made of edits.
std::array<std::vector<std::uint8_t>, PROMPT_FILES> loaded_buffers;
std::vector<std::string> closing_lines;
bool edits_lost = false;

std::size_t buffer_bytes(const EditState& state) {
    return static_cast<std::size_t>(state.record_count) * RECORD_BYTES;
}

std::vector<std::uint8_t> snapshot(RecordBuffer buffer, std::size_t bytes) {
    const std::uint8_t* start = address_space_host(buffer, RECORD_BUFFER_BYTES);
    return {start, start + bytes};
}

// A directory for rescues only when it is the user's own, a directory and
// no link, and no one else can write to it: a rescue holds the user's edits,
// and a place others control could take them or put something there.
bool private_directory(const std::string& directory) {
    struct stat status {};
    return lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// base/kelmor, made (mode 700) where it is missing; empty when it cannot be
// made or is not private.
std::string state_directory_under(const std::string& base) {
    std::string directory = base + "/kelmor";
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string part = directory.substr(0, slash);
        if (mkdir(part.c_str(), STATE_DIRECTORY_MODE) != 0 && errno != EEXIST) return {};
        if (slash == std::string::npos) break;
    }
    return private_directory(directory) ? directory : std::string();
}

// The state directories to try, in order. A relative XDG_STATE_HOME is
// ignored, as the base directory rules say.
std::vector<std::string> state_bases() {
    std::vector<std::string> bases;
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state_home != nullptr && state_home[0] == '/') bases.emplace_back(state_home);
    if (home != nullptr && home[0] == '/') bases.push_back(std::string(home) + "/.local/state");
    return bases;
}

// Writes the bytes to a new file named stem.save (stem.save.1, ...); gives
// its name, or an empty name after removing what it had begun.
std::string write_new_file(const std::string& stem, mode_t mode, const std::uint8_t* bytes,
                           std::size_t count) {
    for (int n = 0; n < MAX_SAVE_NAMES; ++n) {
        std::string name(stem);
        name.append(".save");
        if (n > 0) name.append(".").append(std::to_string(n));
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool whole = write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes), count)) &&
                     fsync(fd) == 0;
        if (close(fd) != 0) whole = false;
        if (whole) return name;
        unlink(name.c_str());
        return {};
    }
    return {};
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a rescue of path has in the state directory: its last component,
// or, where that and a .save ending are too long for a name, its first bytes
// and a hash of the whole path, which tells files of the same start apart.
std::string state_name(const std::string& path) {
    std::string name = base_name(path);
    if (name.size() + SAVE_SUFFIX_BYTES <= NAME_MAX) return name;
    std::uint64_t hash = FNV_OFFSET_BASIS;
    for (char ch : path)
        hash = (hash ^ static_cast<unsigned char>(ch)) * FNV_PRIME;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, SHORTENED_PREFIX_BYTES) + "~" + digits;
}

std::string write_rescue(const PromptFile& file, const std::uint8_t* bytes, std::size_t count) {
    std::string name =
        write_new_file(file.path, static_cast<mode_t>(file.mode) & PERMISSION_BITS, bytes, count);
    if (!name.empty()) return name;
    // The first state directory that may be used is the one: a full one is
    // not a reason to put the edits somewhere else.
    for (const std::string& base : state_bases()) {
        std::string directory = state_directory_under(base);
        if (directory.empty()) continue;
        name = write_new_file(directory + "/" + state_name(file.path), PRIVATE_FILE_MODE, bytes,
                              count);
        if (!name.empty()) return name;
        break;
    }
    edits_lost = true;
    return {};
}

bool ascii_codeset(const char* codeset) {
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
           std::strcmp(codeset, "US-ASCII") == 0;
}

bool control_code(char32_t code_point) {
    return code_point < ' ' || (code_point >= 0x7F && code_point < 0xA0);
}

// A name as standard error shows it: its characters in the locale's
// character set, and '?' for every control code (C0 and C1) and every byte
// that is no character there, which a terminal could act on.
std::string shown(const std::string& name) {
    const char* codeset = locale_codeset();
    std::string text;
    if (!locale_codeset_is_utf8(codeset)) {
        bool ascii = ascii_codeset(codeset);
        for (char ch : name) {
            auto byte = static_cast<unsigned char>(ch);
            text += control_code(byte) || (ascii && byte >= 0x80) ? '?' : ch;
        }
        return text;
    }
    std::string_view rest(name);
    while (!rest.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(rest, code_point);
        if (length <= 0 || control_code(code_point)) {
            text += '?';
            rest.remove_prefix(length < 0 ? static_cast<std::size_t>(-length) : 1);
            continue;
        }
        text += rest.substr(0, static_cast<std::size_t>(length));
        rest.remove_prefix(static_cast<std::size_t>(length));
    }
    return text;
}

void rescue_buffer(const PromptFile& file, const std::vector<std::uint8_t>& loaded,
                   std::size_t bytes) {
    // A buffer that has been saved is released, and there is nothing to rescue.
    if (file.buffer.is_null()) return;
    const std::uint8_t* now = address_space_host(file.buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr || std::memcmp(now, loaded.data(), bytes) == 0) return;
    std::string where = write_rescue(file, now, bytes);
    std::string line =
        where.empty() ? "Error: The edits of " + shown(file.path) + " could not be saved anywhere"
                      : "Edits of " + shown(file.path) + " saved in: " + shown(where);
    process_exit_note(line.c_str());
}

int rescue_on_break() {
    return rescue_edits(0);
}

}  // namespace

std::uint32_t rescue_mode_of(std::int16_t handle) {
    // The DOS handles of this program are the host's file descriptors.
    struct stat status {};
    if (fstat(handle, &status) != 0) return PRIVATE_FILE_MODE;
    return status.st_mode & PERMISSION_BITS;
}

void rescue_begin(EditState& state) {
    rescued_state = &state;
    for (std::size_t i = 0; i < PROMPT_FILES; ++i)
        loaded_buffers[i] = snapshot(state.files[i].buffer, buffer_bytes(state));
    closing_lines.clear();
    wait_set_termination_handler(rescue_edits);
}

void rescue_saving() {
    console_set_break_handler(rescue_on_break);
}

void rescue_end() {
    wait_set_termination_handler(nullptr);
    console_set_break_handler(nullptr);
    rescued_state = nullptr;
}

int rescue_edits(int) {
    if (rescued_state == nullptr) return 0;
    const EditState& state = *rescued_state;
    rescued_state = nullptr;
    // The saves that failed before the end have their rescue files already.
    for (const std::string& line : closing_lines)
        process_exit_note(("Error: " + shown(line)).c_str());
    // The end may come while the user is still typing into a field, whose
    // text reaches the buffer only when the field is left.
    edit_field_write_back_in_progress();
    for (std::size_t i = 0; i < files_in_use(state); ++i)
        rescue_buffer(state.files[i], loaded_buffers[i], buffer_bytes(state));
    return edits_lost ? EXIT_EDITS_LOST : 0;
}

std::string rescue_records(const PromptFile& file, std::size_t bytes) {
    const std::uint8_t* now = address_space_host(file.buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr) {
        edits_lost = true;
        return {};
    }
    return write_rescue(file, now, bytes);
}

void rescue_add_closing_line(std::string line) {
    closing_lines.push_back(std::move(line));
}

bool rescue_take_closing_line(std::string& line) {
    if (closing_lines.empty()) return false;
    line = std::move(closing_lines.front());
    closing_lines.erase(closing_lines.begin());
    return true;
}

bool rescue_lost_edits() {
    return edits_lost;
}
