// File access through DOS with retries, the one-line report of every failed
// call followed by a 3-second pause, and the tick-based clock that paces it.
#include "dos/dos_layer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/dos/address_space.h"
#include "platform/dos/dos_errors.h"
#include "platform/host/wait.h"
#include "platform/pc/pc.h"
#include "platform/pc/tick_clock.h"
#include "platform/text/locale_text.h"
#include "ui/console.h"

namespace {

constexpr std::int16_t DEFAULT_RETRY_COUNT = 5;
constexpr std::int32_t REPORT_PAUSE_MS = 3000;
constexpr std::uint16_t FIND_ALL_ENTRIES = 0x3F;  // read-only, hidden, system, label, dir, archive
constexpr std::uint8_t SHARE_DENY_NONE = 0x40;
constexpr std::uint8_t FIRST_VERSION_WITH_SHARING = 3;
constexpr std::uint16_t FAILED_RESULT = 0xFFFF;  // -1 as the 16-bit result

void console_report_sink(std::string_view line_with_crlf) {
    console_write(line_with_crlf);
}

std::uint16_t function_word(std::uint8_t function, std::uint8_t al = 0) {
    return static_cast<std::uint16_t>(function << 8 | al);
}

bool call_failed() {
    return (dos_regs.flags & DOS_CARRY_FLAG) != 0;
}

// RETRY_COUNT as a whole number: blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, and nothing after the last digit.
// Anything else, and any value outside the 32-bit signed range, is 0.
std::int64_t parse_whole_number(const char* text) {
    constexpr std::int64_t LIMIT = std::int64_t{1} << 31;
    if (text == nullptr) return 0;
    const char* at = text;
    while (*at == ' ')
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    int base = 10;
    if (*at == '$') {
        base = 16;
        ++at;
    }
    std::int64_t magnitude = 0;
    int digits = 0;
    for (; *at != '\0'; ++at, ++digits) {
        int digit = -1;
        if (*at >= '0' && *at <= '9') digit = *at - '0';
        if (base == 16 && *at >= 'A' && *at <= 'F') digit = *at - 'A' + 10;
        if (base == 16 && *at >= 'a' && *at <= 'f') digit = *at - 'a' + 10;
        if (digit < 0) return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > LIMIT) return 0;
    }
    if (digits == 0) return 0;
    if (!negative && magnitude == LIMIT) return 0;
    return negative ? -magnitude : magnitude;
}

// A count beyond the 16 bits that hold it means "very many" or "none at
// all": it is held at the nearest 16-bit value rather than wrapped, so that
// 65536 does not turn into 0 (and then 5) and 40000 into a negative count.
std::int16_t to_retry_count(std::int64_t value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return static_cast<std::int16_t>(value);
}

// A zero byte inside a name would end the name that DOS reads early, and
// open some other file.
bool name_cut_short(const std::string& name) {
    return name.find('\0') != std::string::npos;
}

void refuse_name() {
    dos_regs.flags = static_cast<std::uint16_t>(dos_regs.flags | DOS_CARRY_FLAG);
    dos_regs.ax = DOS_ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::int16_t retry_count = DEFAULT_RETRY_COUNT;
DosRegisters dos_regs{};
std::uint16_t last_dos_error = 0;
CountedString<64> dos_name;
ReportSink report_sink = console_report_sink;
const CountedString<5> dos_op_names[10] = {"OPEN",  "CREAT", "CLOSE", "TIMES", "READ",
                                           "WRITE", "RSEEK", "LSEEK", "LOCK",  "UNLCK"};

void init_dos_layer() {
    report_sink = console_report_sink;
    retry_count = to_retry_count(parse_whole_number(std::getenv("RETRY_COUNT")));
    if (retry_count == 0) retry_count = DEFAULT_RETRY_COUNT;
}

void prepare_dos_name(std::string& name) {
    while (!name.empty() && static_cast<std::uint8_t>(name.back()) <= CHAR_BLANK)
        name.pop_back();
    // The report line shows the name as the user typed it, cut to its 64
    // characters; DOS is given the name's own bytes, whole.
    dos_name = locale_text_to_cp437(name);
    std::uint8_t* area = address_space_host(DOS_NAME_POINTER, DOS_NAME_BYTES);
    std::size_t length = name.size() < PATH_MAX ? name.size() : PATH_MAX;
    std::memcpy(area, name.data(), length);
    area[length] = 0;
    dos_regs.ds = DOS_NAME_POINTER.segment;
    dos_regs.dx = DOS_NAME_POINTER.offset;
}

void report_dos_error(int operation) {
    last_dos_error = dos_regs.ax;
    if (!call_failed()) return;
    std::string error_text;
    switch (last_dos_error) {
        case DOS_ERROR_FILE_NOT_FOUND:
            error_text = "FILE NOT FOUND";
            break;
        case DOS_ERROR_PATH_NOT_FOUND:
            error_text = "DIR NOT FOUND";
            break;
        case DOS_ERROR_ACCESS_DENIED:
            error_text = "ACCESS DENIED";
            break;
        default:
            error_text = std::to_string(last_dos_error);
            break;
    }
    std::string line = " DOS error [" + error_text + "] on file [" + dos_name.str() + "] during [";
    if (operation >= 0 && operation < static_cast<int>(std::size(dos_op_names)))
        line += dos_op_names[operation].view();
    line += "]\r\n";
    if (report_sink != nullptr) report_sink(line);
    dos_regs.ax = FAILED_RESULT;
    delay_ms(REPORT_PAUSE_MS);
}

std::int16_t dos_open(std::string_view name, std::uint8_t mode) {
    std::string copy(name);
    if (retry_count < 1) return -1;
    for (int attempt = 1; attempt <= retry_count; ++attempt) {
        std::uint8_t al = mode;
        DosRegisters version{};
        version.ax = function_word(DOS_GET_VERSION);
        dos_interrupt(version);
        if ((version.ax & 0xFF) >= FIRST_VERSION_WITH_SHARING)
            al = static_cast<std::uint8_t>(al + SHARE_DENY_NONE);
        dos_regs.ax = function_word(DOS_OPEN, al);
        prepare_dos_name(copy);
        if (copy.empty()) return -1;
        if (name_cut_short(copy))
            refuse_name();
        else
            dos_interrupt(dos_regs);
        if (!call_failed()) return static_cast<std::int16_t>(dos_regs.ax);
        // The caller has tested existence and says so in its own words.
        if (dos_regs.ax == DOS_ERROR_FILE_NOT_FOUND) return -1;
        report_dos_error(DOS_OP_OPEN);
        if (last_dos_error == DOS_ERROR_PATH_NOT_FOUND || attempt == retry_count) return -1;
    }
    return -1;
}

std::int16_t dos_read(std::int16_t handle, FarPointer buffer, std::uint16_t count) {
    if (retry_count < 1) return -1;
    for (int attempt = 1; attempt <= retry_count; ++attempt) {
        dos_regs.ax = function_word(DOS_READ);
        dos_regs.bx = static_cast<std::uint16_t>(handle);
        dos_regs.cx = count;
        dos_regs.ds = buffer.segment;
        dos_regs.dx = buffer.offset;
        dos_interrupt(dos_regs);
        if (!call_failed()) return static_cast<std::int16_t>(dos_regs.ax);
        report_dos_error(DOS_OP_READ);
        if (last_dos_error != DOS_ERROR_ACCESS_DENIED || attempt == retry_count) return -1;
    }
    return -1;
}

bool dos_write(std::int16_t handle, FarPointer buffer, std::uint16_t count) {
    dos_regs.ax = function_word(DOS_WRITE);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.cx = count;
    dos_regs.ds = buffer.segment;
    dos_regs.dx = buffer.offset;
    dos_interrupt(dos_regs);
    // A write that ends short without an error has still lost the rest of
    // the bytes: the disk is as good as full.
    if (!call_failed() && dos_regs.ax != count) {
        dos_regs.flags = static_cast<std::uint16_t>(dos_regs.flags | DOS_CARRY_FLAG);
        dos_regs.ax = DOS_ERROR_DISK_FULL;
    }
    bool whole = !call_failed();
    report_dos_error(DOS_OP_WRITE);
    return whole;
}

void dos_close(std::int16_t handle) {
    dos_regs.ax = function_word(DOS_CLOSE);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_interrupt(dos_regs);
}

bool dos_exists(std::string_view name) {
    std::string copy(name);
    prepare_dos_name(copy);
    if (copy.empty() || name_cut_short(copy)) return false;
    dos_regs.ax = function_word(DOS_SET_DTA);
    dos_regs.ds = DOS_SEARCH_RECORD_POINTER.segment;
    dos_regs.dx = DOS_SEARCH_RECORD_POINTER.offset;
    dos_interrupt(dos_regs);
    dos_regs.ax = function_word(DOS_FIND_FIRST);
    dos_regs.cx = FIND_ALL_ENTRIES;
    dos_regs.ds = DOS_NAME_POINTER.segment;
    dos_regs.dx = DOS_NAME_POINTER.offset;
    dos_interrupt(dos_regs);
    return !call_failed();
}

void clock_ms(std::int32_t& ms) {
    std::uint32_t ticks = tick_clock_ticks();
    std::uint16_t cx = static_cast<std::uint16_t>(ticks >> 16);
    std::uint16_t dx = static_cast<std::uint16_t>(ticks & 0xFFFF);
    ms = static_cast<std::int32_t>((std::uint32_t{cx} * 65536 + dx) *
                                   static_cast<std::uint32_t>(MS_PER_TICK));
}

void delay_ms(std::int32_t ms) {
    std::int32_t start = 0;
    clock_ms(start);
    // Sums in 64 bits: a long wait must not wrap into one that is already over.
    const std::int64_t end = std::int64_t{start} + ms;
    for (;;) {
        std::int32_t now = 0;
        clock_ms(now);
        // The count goes back to 0 at midnight: the wait ends there.
        if (end < now || now < start) return;
        // Asleep until the first tick whose count in milliseconds is past the
        // end, or the last of the day, after which the count starts again.
        wait_for_tick(static_cast<std::uint32_t>(
            std::min<std::int64_t>(end / MS_PER_TICK + 1, TICKS_PER_DAY - 1)));
    }
}
