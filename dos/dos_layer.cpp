#include "dos/dos_layer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/host/signals.h"
#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_errors.h"
#include "platform/pc/pc.h"
#include "platform/pc/tick_clock.h"
#include "platform/text/locale_text.h"
#include "platform/wait/wait.h"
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

// A file operation can take long on slow or hanging storage: what was
// written before it is on the terminal while it runs, and what is typed
// meanwhile (Ctrl-\ too) is taken in as soon as it is done.
void file_call(DosRegisters& regs) {
    wait_watch();
    dos_interrupt(regs);
    wait_watch();
}

// How one try of a call went.
enum class Try : std::uint8_t {
    succeeded,
    failed,    // reported: the stop rule says whether another try follows
    given_up,  // no try can do better (or the caller reports it in its own words)
};

// Whether a call that failed with this DOS error is worth another try.
using StopRule = bool (*)(std::uint16_t dos_error);

// Tries a call up to tries times, until a try succeeds or gives up, or its
// stop rule or the user ends the tries; true when a try succeeded. A Break
// that ended the pause after a report ends the tries too: the user asked to
// stop, and a later try that succeeded would go on to read or write the
// file first (the next console operation acts on the Break). A termination
// that came in ends them as well: what is left to do then is to save what
// can be saved.
template <typename OneTry>
bool with_retries(int tries, OneTry one_try, StopRule worth_another_try) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        Try outcome = one_try();
        if (outcome == Try::succeeded) return true;
        if (outcome == Try::given_up || attempt == tries) return false;
        if (!worth_another_try(last_dos_error)) return false;
        if (wait_termination_pending() || signals_break_requested()) return false;
    }
    return false;
}

// Trying again cannot make a missing directory appear.
bool open_worth_another_try(std::uint16_t dos_error) {
    return dos_error != DOS_ERROR_PATH_NOT_FOUND;
}

// A refused read (DOS refuses one over a region another program has
// locked) may succeed later; other read faults stay.
bool read_worth_another_try(std::uint16_t dos_error) {
    return dos_error == DOS_ERROR_ACCESS_DENIED;
}

// Another writer holds its lock only while it writes: the pause after a
// report is its time to finish.
bool lock_worth_another_try(std::uint16_t dos_error) {
    return dos_error == DOS_ERROR_LOCK_VIOLATION || dos_error == DOS_ERROR_SHARING_VIOLATION;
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

void init_dos_layer() {
    report_sink = console_report_sink;
    retry_count = to_retry_count(parse_whole_number(std::getenv("RETRY_COUNT")));
    if (retry_count == 0) retry_count = DEFAULT_RETRY_COUNT;
}

void prepare_dos_name(std::string& name) {
    // DOS dropped the blanks and control characters that padded a name; on
    // Unix they belong to the name, and without them it names another file.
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

void report_dos_error(DosOperation operation) {
    last_dos_error = dos_regs.ax;
    if (!call_failed()) return;
    std::string error_text = std::to_string(last_dos_error);
    for (const DosErrorName& known : DOS_ERROR_NAMES)
        if (known.dos_error == last_dos_error) error_text = known.name;
    std::string line = " DOS error [" + error_text + "] on file [" + dos_name.str() + "] during [";
    if (operation >= 0 && operation < DOS_OP_COUNT) line += dos_op_names[operation].name.view();
    line += "]\r\n";
    if (report_sink != nullptr) report_sink(line);
    dos_regs.ax = FAILED_RESULT;
    delay_ms(REPORT_PAUSE_MS);
}

// One try of the call in dos_regs, with its report when it fails.
void dos_call_report(DosOperation operation) {
    file_call(dos_regs);
    report_dos_error(operation);
}

std::int16_t dos_open(std::string_view name, std::uint8_t mode) {
    std::string copy(name);
    auto one_try = [&copy, mode] {
        std::uint8_t al = mode;
        DosRegisters version{};
        version.ax = function_word(DOS_GET_VERSION);
        dos_interrupt(version);
        if ((version.ax & 0xFF) >= FIRST_VERSION_WITH_SHARING)
            al = static_cast<std::uint8_t>(al + SHARE_DENY_NONE);
        dos_regs.ax = function_word(DOS_OPEN, al);
        prepare_dos_name(copy);
        if (copy.empty()) return Try::given_up;
        if (name_cut_short(copy))
            refuse_name();
        else
            file_call(dos_regs);
        if (!call_failed()) return Try::succeeded;
        // The caller has tested existence and says so in its own words.
        if (dos_regs.ax == DOS_ERROR_FILE_NOT_FOUND) return Try::given_up;
        report_dos_error(DOS_OP_OPEN);
        return Try::failed;
    };
    if (!with_retries(retry_count, one_try, open_worth_another_try)) return -1;
    return static_cast<std::int16_t>(dos_regs.ax);
}

std::int16_t dos_read(std::int16_t handle, FarPointer buffer, std::uint16_t count) {
    auto one_try = [handle, buffer, count] {
        dos_regs.ax = function_word(DOS_READ);
        dos_regs.bx = static_cast<std::uint16_t>(handle);
        dos_regs.cx = count;
        dos_regs.ds = buffer.segment;
        dos_regs.dx = buffer.offset;
        file_call(dos_regs);
        if (!call_failed()) return Try::succeeded;
        report_dos_error(DOS_OP_READ);
        return Try::failed;
    };
    if (!with_retries(retry_count, one_try, read_worth_another_try)) return -1;
    return static_cast<std::int16_t>(dos_regs.ax);
}

bool dos_write(std::int16_t handle, FarPointer buffer, std::uint16_t count) {
    dos_regs.ax = function_word(DOS_WRITE);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.cx = count;
    dos_regs.ds = buffer.segment;
    dos_regs.dx = buffer.offset;
    file_call(dos_regs);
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

bool dos_commit(std::int16_t handle) {
    dos_regs.ax = function_word(DOS_COMMIT);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_call_report(DOS_OP_WRITE);
    return !call_failed();
}

bool dos_close(std::int16_t handle) {
    dos_regs.ax = function_word(DOS_CLOSE);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_call_report(DOS_OP_CLOSE);
    return !call_failed();
}

bool dos_open_found_nothing() {
    return call_failed() && dos_regs.ax == DOS_ERROR_FILE_NOT_FOUND;
}

namespace {

// Function 71A6h into its record; null when it fails.
const std::uint8_t* file_information(std::int16_t handle) {
    dos_regs.ax = function_word(DOS_LONG_NAMES, DOS_FILE_INFO_BY_HANDLE);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.ds = DOS_FILE_INFO_POINTER.segment;
    dos_regs.dx = DOS_FILE_INFO_POINTER.offset;
    dos_interrupt(dos_regs);
    if (call_failed()) return nullptr;
    return address_space_host(DOS_FILE_INFO_POINTER, DOS_FILE_INFO_RECORD_BYTES);
}

std::uint32_t dword_at(const std::uint8_t* record, std::size_t at) {
    return std::uint32_t{record[at]} | std::uint32_t{record[at + 1]} << 8 |
           std::uint32_t{record[at + 2]} << 16 | std::uint32_t{record[at + 3]} << 24;
}

}  // namespace

bool dos_file_identity(std::int16_t handle, DosFileIdentity& identity) {
    const std::uint8_t* record = file_information(handle);
    if (record == nullptr) return false;
    identity.volume = dword_at(record, DOS_FILE_INFO_VOLUME);
    identity.index_high = dword_at(record, DOS_FILE_INFO_INDEX_HIGH);
    identity.index_low = dword_at(record, DOS_FILE_INFO_INDEX_LOW);
    return true;
}

bool dos_file_size(std::int16_t handle, std::uint64_t& size) {
    const std::uint8_t* record = file_information(handle);
    if (record == nullptr) return false;
    size = std::uint64_t{dword_at(record, DOS_FILE_INFO_SIZE_HIGH)} << 32 |
           dword_at(record, DOS_FILE_INFO_SIZE_LOW);
    return true;
}

bool dos_seek(std::int16_t handle, std::uint32_t offset) {
    dos_regs.ax = function_word(DOS_SEEK);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.cx = static_cast<std::uint16_t>(offset >> 16);
    dos_regs.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
    dos_call_report(DOS_OP_LSEEK);
    return !call_failed();
}

DosReopened dos_reopen(std::string_view name, std::uint8_t mode, const DosFileIdentity& loaded) {
    std::int16_t handle = dos_open(name, mode);
    if (handle == -1) {
        // Here nobody has tested existence first: a file gone is a failure
        // to report like any other.
        if (dos_open_found_nothing()) report_dos_error(DOS_OP_OPEN);
        return {-1, last_dos_error};
    }
    DosFileIdentity now;
    if (dos_file_identity(handle, now) && now == loaded) return {handle, 0};
    // The name leads elsewhere now (a link or another file put in its
    // place): nothing is written through it.
    dos_close(handle);
    dos_regs.flags = static_cast<std::uint16_t>(dos_regs.flags | DOS_CARRY_FLAG);
    dos_regs.ax = DOS_ERROR_NOT_SAME_DEVICE;
    report_dos_error(DOS_OP_OPEN);
    return {-1, DOS_ERROR_NOT_SAME_DEVICE};
}

namespace {

void set_region(std::uint8_t action, std::int16_t handle, std::uint32_t offset,
                std::uint32_t length) {
    dos_regs.ax = function_word(DOS_LOCK_REGION, action);
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.cx = static_cast<std::uint16_t>(offset >> 16);
    dos_regs.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
    dos_regs.si = static_cast<std::uint16_t>(length >> 16);
    dos_regs.di = static_cast<std::uint16_t>(length & 0xFFFF);
}

}  // namespace

std::uint16_t dos_lock(std::int16_t handle, std::uint32_t offset, std::uint32_t length) {
    auto one_try = [handle, offset, length] {
        set_region(DOS_LOCK, handle, offset, length);
        dos_call_report(DOS_OP_LOCK);
        return call_failed() ? Try::failed : Try::succeeded;
    };
    // RETRY_COUNT counts the tries of opening and reading; a save still
    // takes its lock, tried at least once.
    if (with_retries(std::max<int>(retry_count, 1), one_try, lock_worth_another_try)) return 0;
    return last_dos_error;
}

void dos_unlock(std::int16_t handle, std::uint32_t offset, std::uint32_t length) {
    set_region(DOS_UNLOCK, handle, offset, length);
    dos_call_report(DOS_OP_UNLCK);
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
    file_call(dos_regs);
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
        // The count goes back to 0 at midnight: the wait ends there. A request
        // to end the program ends it too: what is left to do then is to save
        // what can be saved, and a shutdown does not wait for long.
        if (end < now || now < start || wait_termination_pending()) return;
        // Asleep until the first tick whose count in milliseconds is past the
        // end, or the last of the day, after which the count starts again.
        // A Break ends the pause at once; the next console operation acts on it.
        if (!wait_for_tick(static_cast<std::uint32_t>(
                std::min<std::int64_t>(end / MS_PER_TICK + 1, TICKS_PER_DAY - 1))))
            return;
    }
}
