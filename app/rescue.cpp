// Rescue of unsaved edits: when a hang-up or a termination request ends the
// editing screen, every buffer that differs from what was loaded is written
// to a file of its own beside the prompt file, created exclusively so that
// nothing that exists is ever overwritten.
#include "app/rescue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/prompt_record.h"
#include "platform/host/wait.h"
#include "platform/host/write_all.h"
#include "ui/field.h"

namespace {

constexpr int MAX_SAVE_NAMES = 1000;

EditState* rescued_state = nullptr;
std::vector<std::uint8_t> loaded1;
std::vector<std::uint8_t> loaded2;

std::size_t buffer_bytes(const EditState& state) {
    return static_cast<std::size_t>(state.record_count) * RECORD_BYTES;
}

std::vector<std::uint8_t> snapshot(RecordBuffer buffer, std::size_t bytes) {
    const std::uint8_t* start = address_space_host(buffer, RECORD_BUFFER_BYTES);
    return {start, start + bytes};
}

// Creates PATH.save, or PATH.save.1, PATH.save.2 ... when that exists.
int create_save_file(const std::string& path) {
    struct stat original {};
    mode_t mode = S_IRUSR | S_IWUSR;
    if (stat(path.c_str(), &original) == 0) mode = original.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    for (int n = 0; n < MAX_SAVE_NAMES; ++n) {
        std::string name(path);
        name.append(".save");
        if (n > 0) name.append(".").append(std::to_string(n));
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void rescue_buffer(const std::string& path, RecordBuffer buffer,
                   const std::vector<std::uint8_t>& loaded, std::size_t bytes) {
    // A buffer that has been saved is released, and there is nothing to rescue.
    if (buffer.is_null()) return;
    const std::uint8_t* now = address_space_host(buffer, RECORD_BUFFER_BYTES);
    if (now == nullptr || std::memcmp(now, loaded.data(), bytes) == 0) return;
    int fd = create_save_file(path);
    if (fd < 0) return;
    if (write_all(fd, std::string_view(reinterpret_cast<const char*>(now), bytes))) fsync(fd);
    close(fd);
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

void rescue_edits(int) {
    if (rescued_state == nullptr) return;
    const EditState& state = *rescued_state;
    // The end may come while the user is still typing into a field, whose
    // text reaches the buffer only when the field is left.
    edit_field_write_back_in_progress();
    rescue_buffer(state.path1, state.buffer1, loaded1, buffer_bytes(state));
    if (!single_file_mode(state))
        rescue_buffer(state.path2, state.buffer2, loaded2, buffer_bytes(state));
}
