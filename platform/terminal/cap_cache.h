// The painter's cursor motions and colours, each formatted once: a redraw
// asks for hundreds, and terminfo works through its format anew on every
// call. Strings are kept only while a painter paints (between begin and
// end), and only for the reset that serial names, so that a reset forgets
// them all without touching them; outside a paint every string is
// formatted afresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/terminfo.h"

// The painter at work paints with caps, in the reset counted as serial (0:
// not reset yet, nothing is kept).
void cap_cache_begin(const TerminalCaps& caps, std::uint32_t serial);
void cap_cache_end();

// caps' string for cap (it may be empty).
const std::string& cap_cache_string(const TerminalCaps& caps, CachedCap cap);
// terminfo_format of that string with parameter, kept for the rest of the
// reset when caps are those of the painter at work. The view is of the
// cache, or of scratch when the cache cannot hold it.
std::string_view cap_cache_format(const TerminalCaps& caps, CachedCap cap, int parameter,
                                  std::string& scratch);
// The same for cup, by row and column.
std::string_view cap_cache_cup(const TerminalCaps& caps, int row, int column, std::string& scratch);

// Appends rep of character (one byte, as rep's parameter is) count times.
// False, with nothing appended, when the terminal has no rep.
bool cap_cache_repeat(const TerminalCaps& caps, char character, int count, std::string& out);
