// Rescue of unsaved edits when the session ends from outside (a dropped
// connection, a shutdown): each changed buffer goes to a new file beside its
// prompt file, which itself is not touched.
#pragma once

#include "app/edit_state.h"

// Remembers what was loaded and arms the rescue for the editing screen.
void rescue_begin(EditState& state);
void rescue_end();
// Writes the changed buffers to NAME.save (NAME.save.1, ... when that exists).
void rescue_edits(int signal_number);
