// The state of one editing run: its two prompt files, and where the editing
// screen stands. The editing run owns it; the editing screen and the rescue
// of edits work on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_layer.h"
#include "platform/msdos/address_space.h"
#include "ui/counted_string.h"
#include "ui/key_codes.h"

// One block of 65520 bytes from DOS memory: records 1..819 of one file.
using RecordBuffer = FarPointer;

// One prompt file of the run, from loading to its save or rescue.
struct PromptFile {
    // The name as given, byte for byte, for the file system; empty for the
    // second file in single-file mode.
    std::string path;
    // The name as the screen shows it: cut to 128 characters, in CP437.
    CountedString<128> name;
    RecordBuffer buffer;
    // The file that was loaded: a save writes only into it, and only while
    // it still holds what was loaded (its length, and the bytes read).
    DosFileIdentity identity;
    std::uint64_t loaded_size = 0;
    std::vector<std::uint8_t> loaded;
    // Its permissions when loaded: its rescue file gets them.
    std::uint32_t mode = 0;
    // The name its rescue has in the state directory, made before the
    // editing screen (rescue_begin).
    std::string state_name;
    // Written, flushed and closed by the save after Esc.
    bool saved = false;
};

// The file being edited, and the one shown beside it.
inline constexpr std::size_t FIRST_FILE = 0;
inline constexpr std::size_t SECOND_FILE = 1;
inline constexpr std::size_t PROMPT_FILES = 2;

struct EditState {
    std::array<PromptFile, PROMPT_FILES> files;
    std::uint16_t record_count;
    std::int16_t current_record;
    std::int16_t top_record;
    KeyCode last_key;
    std::int16_t current_slot;
    std::int16_t current_part;
};

bool single_file_mode(const EditState& state);
// The files of the run: both, or the first alone in single-file mode.
std::size_t files_in_use(const EditState& state);
// The bytes of record n (1..819) of a buffer.
std::uint8_t* record_bytes(RecordBuffer buffer, int n);
