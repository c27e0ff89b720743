#include "app/prompt_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/edit_screen.h"
#include "app/edit_state.h"
#include "app/fatal_error.h"
#include "app/prompt_record.h"
#include "app/rescue.h"
#include "dos/dos_layer.h"
#include "dos/memory.h"
#include "platform/host/process.h"
#include "platform/host/signals.h"
#include "platform/msdos/dos_errors.h"
#include "platform/terminal/terminal.h"
#include "platform/text/ascii.h"
#include "platform/text/locale_text.h"
#include "platform/wait/wait.h"
#include "ui/console.h"

namespace {

constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_WHITE = 15;

void write_line(std::string_view label, const CountedString<128>& name) {
    CountedString<255> line(label);
    line.append(name);
    console_write(line);
    console_newline();
}

CountedString<255> message(std::string_view text, const CountedString<128>& name) {
    CountedString<255> result(text);
    result.append(name);
    return result;
}

void allocate_blank(RecordBuffer& buffer) {
    dos_getmem(buffer, RECORD_BUFFER_BYTES);
    std::memset(address_space_host(buffer, RECORD_BUFFER_BYTES), CHAR_BLANK, RECORD_BUFFER_BYTES);
}

// Loads one file into its buffer and gives its number of whole records.
std::uint16_t load_file(PromptFile& file) {
    write_line("Loading: ", file.name);
    if (!dos_exists(file.path)) fatal_error(message("File does not exist: ", file.name));
    std::int16_t handle = dos_open(file.path, DOS_MODE_READ_WRITE);
    // A link to nothing is an entry of its directory, but no file.
    if (handle == -1 && dos_open_found_nothing())
        fatal_error(message("File does not exist: ", file.name));
    if (handle == -1) fatal_error(message("Error opening: ", file.name));
    if (!dos_file_identity(handle, file.identity) || !dos_file_size(handle, file.loaded_size)) {
        dos_close(handle);
        fatal_error(message("Error opening: ", file.name));
    }
    file.mode = rescue_mode_of(handle);
    std::int16_t bytes_read = dos_read(handle, file.buffer, RECORD_BUFFER_BYTES);
    dos_close(handle);
    // A failed read has been reported by the DOS layer; its records were never
    // read, so the run must end here, before anything could save them.
    if (bytes_read == -1) fatal_error(message("Cannot read file: ", file.name));
    // The count is a 16-bit word: 65520 bytes read is not a negative number.
    const auto count = static_cast<std::uint16_t>(bytes_read);
    const std::uint8_t* start = address_space_host(file.buffer, RECORD_BUFFER_BYTES);
    file.loaded.assign(start, start + count);
    return static_cast<std::uint16_t>(count / RECORD_BYTES);
}

enum class Comparison { same, changed, failed };

// Whether the file, read again from its start, still holds what was loaded:
// as long as it was, with the same bytes where it was read. Leaves the file
// position at the start.
Comparison compare_with_loaded(std::int16_t handle, const PromptFile& file) {
    std::uint64_t size = 0;
    if (!dos_file_size(handle, size)) return Comparison::failed;
    if (size != file.loaded_size) return Comparison::changed;
    const std::uint8_t* scratch = address_space_host(DOS_SCRATCH_POINTER, DOS_SCRATCH_BYTES);
    for (std::size_t done = 0; done < file.loaded.size();) {
        auto piece = static_cast<std::uint16_t>(
            std::min<std::size_t>(DOS_SCRATCH_BYTES, file.loaded.size() - done));
        std::int16_t got = dos_read(handle, DOS_SCRATCH_POINTER, piece);
        if (got == -1) return Comparison::failed;
        if (static_cast<std::uint16_t>(got) != piece ||
            std::memcmp(scratch, file.loaded.data() + done, piece) != 0)
            return Comparison::changed;
        done += piece;
    }
    return dos_seek(handle, 0) ? Comparison::same : Comparison::failed;
}

// The same file named twice (by one name or by two): once one save has
// written it, the other's save expects what that write left in the file,
// whole or cut short, flushed or not, read back under the lock, so that
// kelmor's own write is never taken for another program's.
void expect_what_was_written(std::int16_t handle, const PromptFile& saved, PromptFile& other,
                             std::size_t bytes) {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> now;
    bool read_back = dos_file_size(handle, size) && dos_seek(handle, 0);
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(other.loaded.size(), bytes), size));
    const std::uint8_t* scratch = address_space_host(DOS_SCRATCH_POINTER, DOS_SCRATCH_BYTES);
    while (read_back && now.size() < wanted) {
        auto piece = static_cast<std::uint16_t>(
            std::min<std::size_t>(DOS_SCRATCH_BYTES, wanted - now.size()));
        std::int16_t got = dos_read(handle, DOS_SCRATCH_POINTER, piece);
        if (got <= 0) read_back = false;
        if (got > 0) now.insert(now.end(), scratch, scratch + got);
    }
    if (read_back) {
        other.loaded = std::move(now);
        other.loaded_size = size;
        return;
    }
    // A file that cannot be read back holds, as far as anyone can tell,
    // what was written.
    const std::uint8_t* written = address_space_host(saved.buffer, RECORD_BUFFER_BYTES);
    if (other.loaded.size() < bytes) other.loaded.resize(bytes);
    std::memcpy(other.loaded.data(), written, bytes);
    other.loaded_size = std::max<std::uint64_t>(other.loaded_size, bytes);
}

// Writes the buffer of file index back over its file, in place, from its
// first byte on.
SaveOutcome write_back(EditState& state, std::size_t index) {
    const PromptFile& file = state.files[index];
    // No termination is held off yet: a signal during the open's retry
    // pauses ends them at once, and the file goes to its rescue file.
    DosReopened reopened = dos_reopen(file.path, DOS_MODE_READ_WRITE, file.identity);
    if (reopened.handle == -1)
        return reopened.dos_error == DOS_ERROR_NOT_SAME_DEVICE ? SaveOutcome::replaced
                                                               : SaveOutcome::not_opened;
    const std::int16_t handle = reopened.handle;
    const std::size_t bytes = std::size_t{state.record_count} * RECORD_BYTES;
    const auto locked_bytes = static_cast<std::uint16_t>(bytes);
    if (std::uint16_t lock_error = dos_lock(handle, 0, locked_bytes); lock_error != 0) {
        bool held =
            lock_error == DOS_ERROR_LOCK_VIOLATION || lock_error == DOS_ERROR_SHARING_VIOLATION;
        dos_close(handle);
        return held ? SaveOutcome::not_locked : SaveOutcome::not_opened;
    }
    // Under the lock, no other writer that locks can change it until it is
    // written; a change made before is never written over.
    Comparison comparison = compare_with_loaded(handle, file);
    if (comparison != Comparison::same) {
        dos_unlock(handle, 0, locked_bytes);
        dos_close(handle);
        return comparison == Comparison::changed ? SaveOutcome::changed : SaveOutcome::not_opened;
    }
    // The write begins here, and a write begun is finished: a signal that
    // ends the program waits until this file is written whole. A Break or a
    // signal that came before leaves the file as it was, for the rescue.
    wait_hold_termination(true);
    if (signals_break_requested() || wait_termination_pending()) {
        dos_unlock(handle, 0, locked_bytes);
        dos_close(handle);
        return SaveOutcome::stopped;
    }
    // Saved only once the bytes are on the disk and the file closed cleanly.
    bool written = dos_write(handle, file.buffer, locked_bytes) && dos_commit(handle);
    for (std::size_t other = 0; other < files_in_use(state); ++other) {
        PromptFile& other_file = state.files[other];
        if (other != index && !other_file.buffer.is_null() && other_file.identity == file.identity)
            expect_what_was_written(handle, file, other_file, bytes);
    }
    dos_unlock(handle, 0, locked_bytes);
    if (!dos_close(handle)) written = false;
    return written ? SaveOutcome::saved : SaveOutcome::not_written;
}

// Saves one file; on failure its records go to a rescue file and its
// closing line, which says where, is kept for the end of the run.
bool save_file(EditState& state, std::size_t index) {
    PromptFile& file = state.files[index];
    write_line("Saving: ", file.name);
    const std::size_t bytes = std::size_t{state.record_count} * RECORD_BYTES;
    SaveOutcome outcome = write_back(state, index);
    wait_hold_termination(true);
    if (outcome == SaveOutcome::stopped) {
        // The Break or the signal that stopped it rescues it, at once.
        wait_hold_termination(false);
        return false;
    }
    if (outcome == SaveOutcome::saved) {
        file.saved = true;
    } else {
        std::string line = std::string(save_fault_message(outcome)) + file.path;
        std::string where = rescue_records(file, bytes);
        line += where.empty() ? "; the edits could not be saved anywhere"
                              : "; records saved in " + where;
        rescue_add_closing_line(std::move(line));
    }
    // Released before the hold ends: a buffer that is gone has been saved or
    // rescued, and a rescue on a signal passes it over.
    dos_freemem(file.buffer);
    wait_hold_termination(false);
    return outcome == SaveOutcome::saved;
}

}  // namespace

void edit_prompt_files(std::string_view name1, std::string_view name2) {
    static EditState state;
    state = EditState{};
    state.files[FIRST_FILE].path = name1;
    state.files[SECOND_FILE].path = name2;
    for (PromptFile& file : state.files) {
        file.name = locale_text_to_cp437(file.path);
        allocate_blank(file.buffer);
    }
    // With two files, the second one's count governs both.
    for (std::size_t i = 0; i < files_in_use(state); ++i)
        state.record_count = load_file(state.files[i]);
    state.top_record = 1;
    state.current_slot = 1;
    state.current_record = 1;
    if (state.record_count == 0) state.record_count = 1;

    CountedString<255> title("Editing: ");
    title.append(state.files[FIRST_FILE].name);
    if (!single_file_mode(state)) {
        title.append("  Viewing: ");
        title.append(state.files[SECOND_FILE].name);
    }

    if (!terminal_can_address())
        fatal_error("The editing screen needs a terminal that can place the cursor.");

    // The rescue stays armed while the files are saved: a signal that comes
    // then lets the file being written finish, and the files not yet saved
    // go to their rescue files.
    rescue_begin(state);
    run_edit_screen(state, title);
    rescue_saving();

    console_set_background(COLOUR_BLACK);
    console_set_foreground(COLOUR_WHITE);
    console_clear();

    // A file that cannot be saved does not stop the other from being saved;
    // the run then ends with an error line for each failure. A Break in a
    // save's pause ends the saving: the rescue keeps what is not saved.
    bool all_saved = true;
    for (std::size_t i = 0; i < files_in_use(state); ++i) {
        // Nothing written, but the console acts on a Break here, before the
        // next file's "Saving:" could say that it is being saved.
        if (i > 0) console_write("");
        if (!save_file(state, i)) all_saved = false;
    }
    if (all_saved) {
        rescue_end();
        return;
    }
    // A Break in the last save's pause is acted on before the lines, which
    // the rescue then notes; each line is taken before it is written.
    console_write("");
    for (std::string line; rescue_take_closing_line(line);)
        write_error_line(line);
    rescue_end();
    process_exit(rescue_lost_edits() ? EXIT_EDITS_LOST : EXIT_FATAL);
}
