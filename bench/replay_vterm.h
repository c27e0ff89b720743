// A libvterm screen that replayed bytes are fed to, and compared with a frame.
#pragma once

#include <string>

#include "bench/replay.h"

struct VTerm;
struct VTermScreen;

class ReplayScreen {
  public:
    ReplayScreen(int rows, int columns);
    ~ReplayScreen();
    ReplayScreen(const ReplayScreen&) = delete;
    ReplayScreen& operator=(const ReplayScreen&) = delete;
    void feed(const std::string& bytes);
    bool shows(const Frame& frame) const;

  private:
    int rows_;
    int columns_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
};
