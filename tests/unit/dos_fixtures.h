// Test doubles shared by the DOS tests: a scratch directory of real files, a
// fake tick clock that moves only when the program idles, a report sink that
// keeps the lines, and an exit hook that ends the test instead of the process.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_layer.h"
#include "platform/host/process.h"
#include "platform/pc/tick_clock.h"

struct ScratchDirectory {
    std::string path;
    ScratchDirectory() {
        char name[] = "/tmp/kelmor-dos-XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    std::string make(std::string_view name, std::string_view contents) const {
        std::string full = file(name);
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }
    static std::string read(const std::string& full) {
        std::ifstream in(full, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The fake BIOS count: each idle step of the program is one tick, and the
// count goes back to 0 after the last tick of the day.
struct FakeClock {
    static inline std::uint32_t ticks = 0;
    static inline int idles = 0;
    static std::uint32_t read() { return ticks; }
    static void idle() {
        ++idles;
        ticks = (ticks + 1) % TICKS_PER_DAY;
    }
    static void install(std::uint32_t start) {
        ticks = start;
        idles = 0;
        tick_clock_set_source(read, idle);
    }
    static void remove() { tick_clock_set_source(nullptr, nullptr); }
};

struct ReportLine {
    std::string text;
    std::uint32_t tick;  // the fake clock when the line was written
};

struct CapturedReports {
    static inline std::vector<ReportLine> lines;
    static void sink(std::string_view line) {
        lines.push_back({std::string(line), FakeClock::ticks});
    }
    static void install() {
        lines.clear();
        report_sink = sink;
    }
};

struct ProgramExit {
    int code;
};

inline void throw_program_exit(int code) {
    throw ProgramExit{code};
}
