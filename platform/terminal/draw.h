// Drawing: works out the bytes that bring the terminal from what it shows to
// what video memory holds, sending only cells that changed, with the
// cheapest cursor motion and the fewest pen changes. A Painter
// (painter.h) keeps a shadow of the terminal's cells, its cursor and its
// pen between refreshes. Pure: it writes into a string and never touches
// the terminal itself.
#pragma once

#include <string>

#include "platform/pc/video_memory.h"
#include "platform/terminal/painter.h"

// The first row (or column) of the PC screen that a view of view_size rows
// shows: the top (or left) edge whenever the cursor fits there, otherwise
// moved from origin as little as possible so that the cursor is inside.
int draw_follow(int origin, int view_size, int screen_size, int cursor);

// Sets the terminal's size and forgets what it shows and where its cursor is.
void draw_reset(Painter& painter, int terminal_rows, int terminal_columns);
// The same, and appends the bytes that clear the terminal. Where the clear
// leaves blanks that look like the PC's (a terminal that clears in the
// current background, or no colours at all) the painter counts on them.
void draw_clear(Painter& painter, int terminal_rows, int terminal_columns, std::string& out);
// Moves the view so that the PC cursor is inside it.
void draw_follow_cursor(Painter& painter, const VideoMemory& memory);
// Appends what brings the terminal up to date with memory: changed cells,
// then the cursor to the PC cursor.
void draw_update(Painter& painter, const VideoMemory& memory, std::string& out);
