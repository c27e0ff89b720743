// The editing run: loads one or two prompt files into record buffers, runs
// the editing screen until Esc, and writes both files back in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/address_space.h"
#include "ui/counted_string.h"
#include "ui/keys.h"

// One block of 65520 bytes from DOS memory: records 1..819 of one file.
using RecordBuffer = FarPointer;

struct EditState {
    CountedString<128> name1;  // the file being edited, as the screen shows it
    CountedString<128> name2;  // the file shown beside it; empty in single-file mode
    std::int16_t handle;
    RecordBuffer buffer1;
    RecordBuffer buffer2;
    std::uint16_t record_count;
    std::int16_t current_record;
    std::int16_t top_record;
    KeyCode last_key;
    std::int16_t current_slot;
    std::int16_t current_part;
    // The names as given, byte for byte, for the file system: the shown
    // names above are cut to 128 characters and turned into CP437.
    std::string path1;
    std::string path2;
};

bool single_file_mode(const EditState& state);
// The bytes of record n (1..819) of a buffer.
std::uint8_t* record_bytes(RecordBuffer buffer, int n);

void edit_prompt_files(std::string_view name1, std::string_view name2);
