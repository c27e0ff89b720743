// Rescue of edits that cannot reach their prompt file: when the session ends
// from outside (a dropped connection, a shutdown), when memory runs out, or
// when a save fails, the records kelmor holds go to a new file beside the
// prompt file, or, where that cannot be, under the user's state directory.
#pragma once

#include <cstddef>
#include <string>

#include "app/edit_state.h"

// The exit code of a run whose edits could not be written anywhere.
inline constexpr int EXIT_EDITS_LOST = 98;

// Remembers what was loaded and arms the rescue for the editing screen.
void rescue_begin(EditState& state);
void rescue_end();
// The termination handler: writes each changed buffer not yet saved to its
// rescue file and notes where on standard error. Gives EXIT_EDITS_LOST when
// some edits could not be written anywhere, else 0.
int rescue_edits(int signal_number);
// Writes bytes records of a buffer whose file could not be saved; gives the
// name of the rescue file, or an empty name when no place could take them.
std::string rescue_records(const std::string& path, RecordBuffer buffer, std::size_t bytes);
// Some edits of this run could not be written anywhere.
bool rescue_lost_edits();
