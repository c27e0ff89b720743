// Test doubles shared by the DOS tests: a fake tick clock that moves only
// when the program idles, and a report sink that keeps the lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_layer.h"
#include "platform/pc/tick_clock.h"
#include "tests/support/files.h"
#include "tests/support/program_exit.h"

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
