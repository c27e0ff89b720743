// The editing run: loading, the editing screen, saving.
#include "app/prompt_files.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "app/edit_screen.h"
#include "app/edit_state.h"
#include "app/entry.h"
#include "app/prompt_record.h"
#include "app/rescue.h"
#include "dos/dos_layer.h"
#include "dos/memory.h"
#include "platform/dos/dos_errors.h"
#include "platform/host/wait.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal.h"
#include "platform/text/locale_text.h"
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
std::uint16_t load_file(EditState& state, const std::string& path, const CountedString<128>& name,
                        RecordBuffer buffer, DosFileIdentity& identity) {
    write_line("Loading: ", name);
    if (!dos_exists(path)) fatal_error(message("File does not exist: ", name));
    state.handle = dos_open(path, DOS_MODE_READ_WRITE);
    // A link to nothing is an entry of its directory, but no file.
    if (state.handle == -1 && dos_open_found_nothing())
        fatal_error(message("File does not exist: ", name));
    if (state.handle == -1) fatal_error(message("Error opening: ", name));
    if (!dos_file_identity(state.handle, identity)) {
        dos_close(state.handle);
        fatal_error(message("Error opening: ", name));
    }
    std::int16_t bytes_read = dos_read(state.handle, buffer, RECORD_BUFFER_BYTES);
    dos_close(state.handle);
    // A failed read has been reported by the DOS layer; its records were never
    // read, so the run must end here, before anything could save them.
    if (bytes_read == -1) fatal_error(message("Cannot read file: ", name));
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(bytes_read) / RECORD_BYTES);
}

enum class SaveOutcome { saved, not_opened, replaced, not_locked, not_written };

// Why a file was not saved; the first words of its error line.
std::string_view save_failure_text(SaveOutcome outcome) {
    switch (outcome) {
        case SaveOutcome::not_opened:
            return "Cannot update file: ";
        case SaveOutcome::replaced:
            return "File was replaced after loading: ";
        case SaveOutcome::not_locked:
            return "File is locked by another program: ";
        case SaveOutcome::not_written:
        case SaveOutcome::saved:
            break;
    }
    return "Cannot write file: ";
}

// Writes one buffer back over its file, in place, from its first byte on.
SaveOutcome write_back(EditState& state, const std::string& path, RecordBuffer buffer,
                       const DosFileIdentity& identity) {
    // No termination is held off yet: a signal during the open's retry
    // pauses ends them at once, and the file goes to its rescue file.
    state.handle = dos_reopen(path, DOS_MODE_READ_WRITE, identity);
    if (state.handle == -1)
        return last_dos_error == DOS_ERROR_NOT_SAME_DEVICE ? SaveOutcome::replaced
                                                           : SaveOutcome::not_opened;
    auto bytes = static_cast<std::uint16_t>(state.record_count * RECORD_BYTES);
    if (!dos_lock(state.handle, 0, bytes)) {
        dos_close(state.handle);
        return SaveOutcome::not_locked;
    }
    // A signal that ends the program waits until this file is written whole.
    wait_hold_termination(true);
    // Saved only once the bytes are on the disk and the file closed cleanly.
    bool written = dos_write(state.handle, buffer, bytes) && dos_commit(state.handle);
    dos_unlock(state.handle, 0, bytes);
    if (!dos_close(state.handle)) written = false;
    return written ? SaveOutcome::saved : SaveOutcome::not_written;
}

// Saves one file; on failure its records go to a rescue file and the error
// line, which says where, is given back.
bool save_file(EditState& state, const std::string& path, const CountedString<128>& name,
               RecordBuffer& buffer, const DosFileIdentity& identity, CountedString<255>& failure) {
    write_line("Saving: ", name);
    SaveOutcome outcome = write_back(state, path, buffer, identity);
    wait_hold_termination(true);
    if (outcome != SaveOutcome::saved) {
        failure = message(save_failure_text(outcome), name);
        std::string where = rescue_records(path, buffer, state.record_count * RECORD_BYTES);
        if (where.empty()) {
            failure.append("; the edits could not be saved anywhere");
        } else {
            failure.append("; records saved in ");
            failure.append(locale_text_to_cp437(where));
        }
    }
    // Released before the hold ends: a buffer that is gone has been saved or
    // rescued, and a rescue on a signal passes it over.
    dos_freemem(buffer);
    wait_hold_termination(false);
    return outcome == SaveOutcome::saved;
}

}  // namespace

void edit_prompt_files(std::string_view name1, std::string_view name2) {
    static EditState state;
    state = EditState{};
    state.path1 = name1;
    state.path2 = name2;
    state.name1 = locale_text_to_cp437(name1);
    state.name2 = locale_text_to_cp437(name2);

    allocate_blank(state.buffer1);
    allocate_blank(state.buffer2);

    state.record_count = load_file(state, state.path1, state.name1, state.buffer1, state.identity1);
    if (!single_file_mode(state))
        state.record_count =
            load_file(state, state.path2, state.name2, state.buffer2, state.identity2);
    state.top_record = 1;
    state.current_slot = 1;
    state.current_record = 1;
    if (state.record_count == 0) state.record_count = 1;

    CountedString<255> title("Editing: ");
    title.append(state.name1);
    if (!single_file_mode(state)) {
        title.append("  Viewing: ");
        title.append(state.name2);
    }

    if (!terminal_can_address())
        fatal_error("The editing screen needs a terminal that can place the cursor.");

    // The rescue stays armed while the files are saved: a signal that comes
    // then lets the file being written finish, and the files not yet saved
    // go to their rescue files.
    rescue_begin(state);
    run_edit_screen(state, title);

    console_set_background(COLOUR_BLACK);
    console_set_foreground(COLOUR_WHITE);
    console_clear();

    // A file that cannot be saved does not stop the other from being saved;
    // the run then ends with an error line for each failure.
    CountedString<255> failures[2];
    int failure_count = 0;
    if (!save_file(state, state.path1, state.name1, state.buffer1, state.identity1,
                   failures[failure_count]))
        ++failure_count;
    if (!single_file_mode(state) && !save_file(state, state.path2, state.name2, state.buffer2,
                                               state.identity2, failures[failure_count]))
        ++failure_count;
    rescue_end();
    if (failure_count == 0) return;
    for (int i = 0; i + 1 < failure_count; ++i)
        write_error_line(failures[i]);
    if (!rescue_lost_edits()) fatal_error(failures[failure_count - 1]);
    write_error_line(failures[failure_count - 1]);
    exit_program(EXIT_EDITS_LOST);
}
