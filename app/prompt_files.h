// The editing run: loads one or two prompt files into record buffers, runs
// the editing screen until Esc, and writes both files back in place.
#pragma once

#include <cstddef>
#include <string_view>

void edit_prompt_files(std::string_view name1, std::string_view name2);

// How the save of one file ends.
enum class SaveOutcome { saved, not_opened, replaced, not_locked, changed, not_written };
// Every way a save can fail, and the first words of its closing line (the
// README lists them).
struct SaveFault {
    SaveOutcome outcome;
    const char* message;
};
extern const SaveFault SAVE_FAULTS[];
extern const std::size_t SAVE_FAULT_COUNT;
