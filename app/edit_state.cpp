#include "app/edit_state.h"

#include "app/prompt_record.h"

bool single_file_mode(const EditState& state) {
    return state.path2.empty();
}

std::uint8_t* record_bytes(RecordBuffer buffer, int n) {
    return address_space_host(buffer, RECORD_BUFFER_BYTES) + record_offset(n);
}
