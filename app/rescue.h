// Rescue of edits that cannot reach their prompt file: when the session ends
// from outside (a dropped connection, a shutdown), when memory runs out, when
// a save fails, or when a Break stops the saving, the records kelmor holds go
// to a new file. It is created exclusively, so that nothing that exists is
// ever overwritten: NAME.save beside the prompt file (NAME.save.1, ... when
// that exists), or, when the directory cannot take it (read-only, full, a
// name too long), the same name under the state directory,
// ${XDG_STATE_HOME}/kelmor/, else $HOME/.local/state/kelmor/: the first of
// them that can be made and is the user's own, that no one else can write
// to. A name too long for a directory there is shortened to a prefix of it
// and a hash of its absolute path. A rescue file that could not be written
// whole is removed: a part of the records looks like a rescue and is none.
// Every rescue file made is named in the closing lines, whichever way the
// run ends, and so is every file saved before an end from outside. What a
// rescue needs is made ready before the editing screen, so that it runs
// when memory has run out too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit_state.h"
#include "app/plain_text.h"

// The exit code of a run whose edits could not be written anywhere.
inline constexpr int EXIT_EDITS_LOST = 98;

// The permissions a rescue of this loaded file gets: the file's own, as it
// was when it was opened (handle), or 600 where they cannot be known.
std::uint32_t rescue_mode_of(std::int16_t handle);
// The name a rescue of path has in the state directory: its last component,
// or, where that and a .save ending are too long for a name, its first bytes
// and a hash of its absolute path, which tells files of the same start
// apart.
std::string rescue_state_name(const std::string& path);
// Remembers what was loaded and arms the rescue for the editing screen.
void rescue_begin(EditState& state);
// From here on the files are being saved: a Break, too, rescues what is not
// saved yet.
void rescue_saving();
void rescue_end();
// The termination handler: writes each changed buffer not yet saved to its
// rescue file and notes on standard error the closing lines so far, each
// file saved, and where each rescue went. Allocates nothing. Gives
// EXIT_EDITS_LOST when some edits could not be written anywhere, else 0.
int rescue_edits(int signal_number);
// Writes bytes records of a file that could not be saved; gives the name of
// the rescue file, or an empty name when no place could take them.
std::string rescue_records(const PromptFile& file, std::size_t bytes);
// A closing line of the run (without "Error: "), its names as given, in the
// locale's character set: written when the run ends after its saves, or
// noted on standard error when it ends otherwise.
void rescue_add_closing_line(std::string line);
// Takes the first closing line not yet written; false when there is none.
bool rescue_take_closing_line(std::string& line);
// Some edits of this run could not be written anywhere.
bool rescue_lost_edits();
// The lines for standard error follow below everything the screen shows,
// once the terminal is given back: the cursor goes below the last row that
// is not blank. Allocates nothing.
void rescue_lines_below_picture();
// Appends text as standard error shows it: its characters in the locale's
// character set, and '?' for every control code (C0, DEL and C1) and every
// byte that is no character there, which a terminal could act on.
void rescue_shown_text(PlainText& out, std::string_view text);
