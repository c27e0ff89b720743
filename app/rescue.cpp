// Rescue of unsaved edits. A rescue file is created exclusively, so that
// nothing that exists is ever overwritten: NAME.save beside the prompt file
// (NAME.save.1, ... when that exists), or, when the directory cannot take it
// (read-only, full, a name too long), the same name under
// ${XDG_STATE_HOME:-$HOME/.local/state}/kelmor/. A rescue file that could
// not be written whole is removed: a part of the records looks like a rescue
// and is none.
#include "app/rescue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/prompt_record.h"
#include "platform/host/process.h"
#include "platform/host/wait.h"
#include "platform/host/write_all.h"
#include "ui/field.h"

namespace {

constexpr int MAX_SAVE_NAMES = 1000;
constexpr mode_t STATE_DIRECTORY_MODE = S_IRWXU;
constexpr mode_t PRIVATE_FILE_MODE = S_IRUSR | S_IWUSR;

EditState* rescued_state = nullptr;
std::vector<std::uint8_t> loaded1;
std::vector<std::uint8_t> loaded2;
bool edits_lost = false;

std::size_t buffer_bytes(const EditState& state) {
    return static_cast<std::size_t>(state.record_count) * RECORD_BYTES;
}

std::vector<std::uint8_t> snapshot(RecordBuffer buffer, std::size_t bytes) {
    const std::uint8_t* start = address_space_host(buffer, RECORD_BUFFER_BYTES);
    return {start, start + bytes};
}

// ${XDG_STATE_HOME:-$HOME/.local/state}/kelmor, made (mode 700) where it is
// missing; empty when there is no such place.
std::string state_directory() {
    std::string base;
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (state_home != nullptr && state_home[0] == '/')
        base = state_home;
    else if (home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.local/state";
    else
        return {};
    std::string directory = base + "/kelmor";
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string part = directory.substr(0, slash);
        if (mkdir(part.c_str(), STATE_DIRECTORY_MODE) != 0 && errno != EEXIST) return {};
        if (slash == std::string::npos) break;
    }
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    return directory;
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

std::string write_rescue(const std::string& path, const std::uint8_t* bytes, std::size_t count) {
    struct stat original {};
    mode_t mode = PRIVATE_FILE_MODE;
    if (stat(path.c_str(), &original) == 0) mode = original.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    std::string name = write_new_file(path, mode, bytes, count);
    if (!name.empty()) return name;
    std::string directory = state_directory();
    if (!directory.empty())
        name = write_new_file(directory + "/" + base_name(path), PRIVATE_FILE_MODE, bytes, count);
    if (name.empty()) edits_lost = true;
    return name;
}

// A name as standard error shows it: control bytes could drive the terminal.
std::string shown(const std::string& name) {
    std::string text;
    for (char ch : name)
        text += static_cast<unsigned char>(ch) < ' ' || ch == '\x7F' ? '?' : ch;
    return text;
}

void rescue_buffer(const std::string& path, RecordBuffer buffer,
                   const std::vector<std::uint8_t>& loaded, std::size_t bytes) {
    // A buffer that has been saved is released, and there is nothing to rescue.
    if (buffer.is_null()) return;
    const std::uint8_t* now = address_space_host(buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr || std::memcmp(now, loaded.data(), bytes) == 0) return;
    std::string where = write_rescue(path, now, bytes);
    std::string line = where.empty()
                           ? "Error: The edits of " + shown(path) + " could not be saved anywhere"
                           : "Edits of " + shown(path) + " saved in: " + shown(where);
    process_exit_note(line.c_str());
}

}  // namespace

void rescue_begin(EditState& state) {
    rescued_state = &state;
    loaded1 = snapshot(state.buffer1, buffer_bytes(state));
    loaded2 = snapshot(state.buffer2, buffer_bytes(state));
    wait_set_termination_handler(rescue_edits);
}

void rescue_end() {
    wait_set_termination_handler(nullptr);
    rescued_state = nullptr;
}

int rescue_edits(int) {
    if (rescued_state == nullptr) return 0;
    const EditState& state = *rescued_state;
    // The end may come while the user is still typing into a field, whose
    // text reaches the buffer only when the field is left.
    edit_field_write_back_in_progress();
    rescue_buffer(state.path1, state.buffer1, loaded1, buffer_bytes(state));
    if (!single_file_mode(state))
        rescue_buffer(state.path2, state.buffer2, loaded2, buffer_bytes(state));
    return edits_lost ? EXIT_EDITS_LOST : 0;
}

std::string rescue_records(const std::string& path, RecordBuffer buffer, std::size_t bytes) {
    const std::uint8_t* now = address_space_host(buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr) {
        edits_lost = true;
        return {};
    }
    return write_rescue(path, now, bytes);
}

bool rescue_lost_edits() {
    return edits_lost;
}
