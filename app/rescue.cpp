#include "app/rescue.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/plain_text.h"
#include "app/prompt_record.h"
#include "platform/host/process.h"
#include "platform/host/write_all.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "platform/text/cp437.h"
#include "platform/text/locale_text.h"
#include "platform/text/utf8.h"
#include "platform/wait/wait.h"
#include "ui/console.h"
#include "ui/field.h"

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

namespace {

constexpr unsigned MAX_SAVE_NAMES = 1000;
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

// Everything from here to the end of the run is made before the editing
// screen: a rescue when memory has run out allocates nothing.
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
bool private_directory(const char* directory) {
    struct stat status {};
    return lstat(directory, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// base/kelmor, made (mode 700) where it is missing, into directory; false
// when it cannot be made or is not private.
bool state_directory_under(std::string_view base, PlainText& directory) {
    directory.clear();
    directory.add(base).add("/kelmor");
    if (directory.cut()) return false;
    PlainText part;
    const std::string_view whole = directory.view();
    for (std::size_t slash = whole.find('/', 1);; slash = whole.find('/', slash + 1)) {
        part.clear();
        part.add(whole.substr(0, slash));
        if (mkdir(part.c_str(), STATE_DIRECTORY_MODE) != 0 && errno != EEXIST) return false;
        if (slash == std::string_view::npos) break;
    }
    return private_directory(directory.c_str());
}

// The state directories to try, in order: the one that number n names, into
// base; false past the last. A relative XDG_STATE_HOME is ignored, as the
// base directory rules say.
bool state_base(int n, PlainText& base) {
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    base.clear();
    int at = 0;
    if (state_home != nullptr && state_home[0] == '/' && at++ == n) {
        base.add(state_home);
        return true;
    }
    if (home != nullptr && home[0] == '/' && at++ == n) {
        base.add(home).add("/.local/state");
        return true;
    }
    return false;
}

// Writes the bytes to a new file named stem.save (stem.save.1, ...), whose
// name goes into name; false after removing what it had begun.
bool write_new_file(std::string_view stem, mode_t mode, const std::uint8_t* bytes,
                    std::size_t count, PlainText& name) {
    for (unsigned n = 0; n < MAX_SAVE_NAMES; ++n) {
        name.clear();
        name.add(stem).add(".save");
        if (n > 0) name.add('.').add_decimal(n);
        if (name.cut()) return false;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool whole = write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes), count)) &&
                     fsync(fd) == 0;
        if (close(fd) != 0) whole = false;
        if (whole) return true;
        unlink(name.c_str());
        return false;
    }
    return false;
}

std::string_view base_name(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path from the root: its directory resolved, its last component as
// given; the name as given where the directory cannot be resolved.
std::string absolute_path(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string absolute(resolved);
    std::free(resolved);
    if (!absolute.ends_with('/')) absolute += '/';
    absolute.append(base_name(path));
    return absolute;
}

bool write_rescue(const PromptFile& file, const std::uint8_t* bytes, std::size_t count,
                  PlainText& where) {
    if (write_new_file(file.path, static_cast<mode_t>(file.mode) & PERMISSION_BITS, bytes, count,
                       where))
        return true;
    // The first state directory that may be used is the one: a full one is
    // not a reason to put the edits somewhere else.
    PlainText base;
    PlainText stem;
    for (int n = 0; state_base(n, base); ++n) {
        if (!state_directory_under(base.view(), stem)) continue;
        stem.add('/').add(file.state_name);
        if (!stem.cut() && write_new_file(stem.view(), PRIVATE_FILE_MODE, bytes, count, where))
            return true;
        break;
    }
    edits_lost = true;
    where.clear();
    return false;
}

bool ascii_codeset(const char* codeset) {
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
           std::strcmp(codeset, "US-ASCII") == 0;
}

bool control_code(char32_t code_point) {
    return code_point < ' ' || (code_point >= 0x7F && code_point < 0xA0);
}

bool noted_any = false;

void note(PlainText& line) {
    if (line.cut()) return;
    process_exit_note(line.view());
    noted_any = true;
}

void rescue_buffer(const PromptFile& file, const std::vector<std::uint8_t>& loaded,
                   std::size_t bytes) {
    // A buffer released has been saved, or has its rescue and closing line
    // already.
    if (file.buffer.is_null()) return;
    const std::uint8_t* now = address_space_host(file.buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr || std::memcmp(now, loaded.data(), bytes) == 0) return;
    PlainText where;
    PlainText line;
    if (write_rescue(file, now, bytes, where)) {
        rescue_shown_text(line.add("Edits of "), file.path);
        rescue_shown_text(line.add(" saved in: "), where.view());
    } else {
        rescue_shown_text(line.add("Error: The edits of "), file.path);
        line.add(" could not be saved anywhere");
    }
    note(line);
}

}  // namespace

void rescue_lines_below_picture() {
    if (!terminal_in_screen_phase()) return;
    const VideoMemory& memory = video_memory();
    int last = -1;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (const VideoCell& cell : memory.cells[row])
            if (!cp437_is_blank(cell.character)) last = row;
    const int below = last + 1 < SCREEN_ROWS ? last + 1 : SCREEN_ROWS - 1;
    if (memory.cursor_row < below) video_set_cursor(0, below);
}

namespace {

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

std::string rescue_state_name(const std::string& path) {
    std::string name(base_name(path));
    if (name.size() + SAVE_SUFFIX_BYTES <= NAME_MAX) return name;
    std::uint64_t hash = FNV_OFFSET_BASIS;
    for (char ch : absolute_path(path))
        hash = (hash ^ static_cast<unsigned char>(ch)) * FNV_PRIME;
    PlainText digits;
    digits.add_hex(hash);
    return name.substr(0, SHORTENED_PREFIX_BYTES) + "~" + std::string(digits.view());
}

void rescue_begin(EditState& state) {
    rescued_state = &state;
    for (std::size_t i = 0; i < PROMPT_FILES; ++i) {
        PromptFile& file = state.files[i];
        loaded_buffers[i] = snapshot(file.buffer, buffer_bytes(state));
        file.state_name = rescue_state_name(file.path);
    }
    closing_lines.clear();
    closing_lines.reserve(PROMPT_FILES);
    // Asked once now, while it may still allocate.
    (void)locale_codeset();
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
    // What the saving did before the end: the files saved, then those whose
    // save failed, which have their rescue files already.
    for (std::size_t i = 0; i < files_in_use(state); ++i) {
        if (!state.files[i].saved) continue;
        PlainText line;
        rescue_shown_text(line.add("Saved: "), state.files[i].path);
        note(line);
    }
    for (const std::string& closing_line : closing_lines) {
        PlainText line;
        rescue_shown_text(line.add("Error: "), closing_line);
        note(line);
    }
    // The end may come while the user is still typing into a field, whose
    // text reaches the buffer only when the field is left.
    edit_field_write_back_in_progress();
    for (std::size_t i = 0; i < files_in_use(state); ++i)
        rescue_buffer(state.files[i], loaded_buffers[i], buffer_bytes(state));
    if (noted_any) rescue_lines_below_picture();
    return edits_lost ? EXIT_EDITS_LOST : 0;
}

std::string rescue_records(const PromptFile& file, std::size_t bytes) {
    const std::uint8_t* now = address_space_host(file.buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr) {
        edits_lost = true;
        return {};
    }
    PlainText where;
    write_rescue(file, now, bytes, where);
    return std::string(where.view());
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

void rescue_shown_text(PlainText& out, std::string_view text) {
    const char* codeset = locale_codeset();
    if (!locale_codeset_is_utf8(codeset)) {
        bool ascii = ascii_codeset(codeset);
        for (char ch : text) {
            auto byte = static_cast<unsigned char>(ch);
            out.add(control_code(byte) || (ascii && byte >= 0x80) ? '?' : ch);
        }
        return;
    }
    while (!text.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(text, code_point);
        // One '?' for a control character, however many bytes it takes.
        if (length <= 0 || control_code(code_point)) {
            out.add('?');
            text.remove_prefix(length == 0 ? 1 : static_cast<std::size_t>(std::abs(length)));
            continue;
        }
        out.add(text.substr(0, static_cast<std::size_t>(length)));
        text.remove_prefix(static_cast<std::size_t>(length));
    }
}
