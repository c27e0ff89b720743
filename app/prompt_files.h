// The editing run: loads one or two prompt files into record buffers, runs
// the editing screen until Esc, and writes both files back in place.
#pragma once

#include <cstdint>
#include <string_view>

void edit_prompt_files(std::string_view name1, std::string_view name2);

// How the save of one file ends. `count` stays last: it is the number of
// outcomes.
enum class SaveOutcome : std::uint8_t {
    saved,
    not_opened,
    replaced,
    not_locked,
    changed,
    not_written,
    // The saving was ended (a Break, a signal) before the write of this file
    // began: the file is as it was, and the rescue takes its edits and names
    // them.
    stopped,
    count
};
// The first words of the closing line of a save that failed this way (the
// README lists them); empty for a save that did not fail or was stopped. A switch without a
// default: an outcome without its line does not compile.
constexpr std::string_view save_fault_message(SaveOutcome outcome) {
    switch (outcome) {
        case SaveOutcome::not_opened:
            return "Cannot update file: ";
        case SaveOutcome::replaced:
            return "File was replaced after loading: ";
        case SaveOutcome::not_locked:
            return "File is locked by another program: ";
        case SaveOutcome::changed:
            return "File was changed by another program since it was loaded: ";
        case SaveOutcome::not_written:
            return "Cannot write file: ";
        case SaveOutcome::saved:
        case SaveOutcome::stopped:
        case SaveOutcome::count:
            return "";
    }
    return "";
}
