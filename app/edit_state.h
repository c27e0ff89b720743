// The state of one editing run: the files' names, their record buffers, and
// where the editing screen stands. The editing run owns it; the editing
// screen and the rescue of edits work on it.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos_layer.h"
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
    // The files that were loaded: a save writes only into these.
    DosFileIdentity identity1;
    DosFileIdentity identity2;
};

bool single_file_mode(const EditState& state);
// The bytes of record n (1..819) of a buffer.
std::uint8_t* record_bytes(RecordBuffer buffer, int n);
