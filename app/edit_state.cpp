/*
 * Derives single-file mode from the second path alone and turns record numbers into buffer
 * addresses.
 */
#include "app/edit_state.h"

#include "app/prompt_record.h"

bool single_file_mode(const EditState& state) {
    return state.files[SECOND_FILE].path.empty();
}

std::size_t files_in_use(const EditState& state) {
    return single_file_mode(state) ? 1U : PROMPT_FILES;
}

std::uint8_t* record_bytes(RecordBuffer buffer, int n) {
    // Records count from 1, so n = 3 gives byte 160.
    return address_space_host(buffer, RECORD_BUFFER_BYTES) + record_offset(n);
}
