// The benchmark's second and third painters: the same sequence of pictures
// that kelmor showed, painted again by ncurses (newterm, wrefresh) and by
// kelmor's own painter in this process, so that their bytes and their
// instructions can be set beside each other. A picture is what libvterm
// showed of kelmor's terminal after a key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

struct Frame {
    std::vector<ScreenCell> cells;  // row by row
    ScreenPosition cursor;
    int scenario = -1;  // the scenario it is a sample of; -1: a step between samples
};

struct ReplayStep {
    std::size_t bytes = 0;
    bool same_picture = false;  // the replayed stream shows the frame
};

// Whether a person would see a difference between two cells: a blank shows
// only its background, so its foreground, bold and blink do not count.
bool replay_looks_the_same(const ScreenCell& a, const ScreenCell& b);

// Around each refresh that is measured: on before it, off after it, with
// the frame's scenario.
using ReplayMark = void (*)(bool on, const char* painter, const char* term, int scenario);

// ncurses paints the frames one after another on a terminal of type term,
// rows x columns; every frame's bytes are replayed in libvterm and compared.
std::vector<ReplayStep> replay_ncurses(const char* term, int rows, int columns,
                                       const std::vector<Frame>& frames, ReplayMark mark);

const char* replay_ncurses_version();

// kelmor's painter, linked in, paints them as the program would have.
std::vector<ReplayStep> replay_kelmor(const char* term, int rows, int columns,
                                      const std::vector<Frame>& frames, ReplayMark mark);

// Frames to and from a file, for a run under callgrind.
void replay_save(const std::string& path, const std::vector<std::string>& terms,
                 const std::vector<std::vector<Frame>>& frames);
bool replay_load(const std::string& path, std::vector<std::string>& terms,
                 std::vector<std::vector<Frame>>& frames);
