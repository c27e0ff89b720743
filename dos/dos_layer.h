// File access through DOS with retries, the one-line report of every failed
// call followed by a 3-second pause, and the millisecond clock and delay,
// from the tick clock, that pace them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_services.h"
#include "ui/counted_string.h"

// What a failed call was doing, as its report line names it.
enum DosOperation : int {
    DOS_OP_OPEN,
    DOS_OP_CLOSE,
    DOS_OP_READ,
    DOS_OP_WRITE,
    DOS_OP_LSEEK,
    DOS_OP_LOCK,
    DOS_OP_UNLCK,
    DOS_OP_COUNT  // the number of operations, none itself
};

struct DosOperationName {
    DosOperation operation;
    CountedString<5> name;
};
// The name of each operation, at the operation's own index.
inline constexpr DosOperationName dos_op_names[] = {
    {DOS_OP_OPEN, "OPEN"},   {DOS_OP_CLOSE, "CLOSE"}, {DOS_OP_READ, "READ"},
    {DOS_OP_WRITE, "WRITE"}, {DOS_OP_LSEEK, "LSEEK"}, {DOS_OP_LOCK, "LOCK"},
    {DOS_OP_UNLCK, "UNLCK"},
};

constexpr bool dos_op_names_in_order() {
    if (std::size(dos_op_names) != std::size_t{DOS_OP_COUNT}) return false;
    for (std::size_t i = 0; i < std::size(dos_op_names); ++i)
        if (dos_op_names[i].operation != static_cast<int>(i)) return false;
    return true;
}
static_assert(dos_op_names_in_order(), "dos_op_names needs one row per DosOperation, in its order");

inline constexpr std::uint8_t DOS_MODE_READ = 0;
inline constexpr std::uint8_t DOS_MODE_WRITE = 1;
inline constexpr std::uint8_t DOS_MODE_READ_WRITE = 2;

using ReportSink = void (*)(std::string_view line_with_crlf);

extern std::int16_t retry_count;
// The registers of the current INT 21h call, handed to the emulated MS-DOS
// as the PC hands them: an operation loads what its function takes, and
// dos_interrupt answers in the same set (the carry flag, AX). This seam is
// the emulation itself, kept on purpose, not an indirection awaiting plain
// arguments: report_dos_error judges every call from it, as on DOS.
extern DosRegisters dos_regs;
extern std::uint16_t last_dos_error;
extern CountedString<64> dos_name;
extern ReportSink report_sink;

void init_dos_layer();
// Makes dos_name (for the report lines) and the zero-terminated name that DS:DX
// points at from an operation's copy of a name.
void prepare_dos_name(std::string& name);
void report_dos_error(DosOperation operation);
void dos_call_report(DosOperation operation);

// Names reach the file system whole; only the text shown in a report line is
// cut to 64 characters.
std::int16_t dos_open(std::string_view name, std::uint8_t mode);
std::int16_t dos_read(std::int16_t handle, FarPointer buffer, std::uint16_t count);
// True when DOS wrote the whole count; a failure has been reported.
bool dos_write(std::int16_t handle, FarPointer buffer, std::uint16_t count);
// True when the data written has reached the disk (function 68h); a failure
// is reported as one of the writes.
bool dos_commit(std::int16_t handle);
// True when the handle closed cleanly; a failure is reported (an error that
// a file system keeps until the close is a failed write).
bool dos_close(std::int16_t handle);
bool dos_exists(std::string_view name);
// True when the latest dos_open gave up because the file is not there: that
// failure is the only one it leaves unreported.
bool dos_open_found_nothing();

// What names one file whatever path leads to it (device and inode).
struct DosFileIdentity {
    std::uint32_t volume = 0;
    std::uint32_t index_high = 0;
    std::uint32_t index_low = 0;
    bool operator==(const DosFileIdentity&) const = default;
};
bool dos_file_identity(std::int16_t handle, DosFileIdentity& identity);
// The file's length in bytes now (from the same file information).
bool dos_file_size(std::int16_t handle, std::uint64_t& size);
// Sets the file position to offset bytes from the start (function 42h); a
// failure is reported.
bool dos_seek(std::int16_t handle, std::uint32_t offset);
// How a dos_reopen ended: the handle, or -1 and the DOS error it ended with.
struct DosReopened {
    std::int16_t handle = -1;
    std::uint16_t dos_error = 0;
};
// Opens again a file opened before, as dos_open does, but only while the name
// still leads to that same file: a name that now leads to another gives -1
// after a report with error 17, and a file that has gone is reported too.
DosReopened dos_reopen(std::string_view name, std::uint8_t mode, const DosFileIdentity& loaded);
// Locks bytes offset..offset+length-1 against other writers (function 5Ch):
// a region another process holds is reported and tried again as an open is.
// Gives 0 once the region is locked, else the DOS error of the last try.
std::uint16_t dos_lock(std::int16_t handle, std::uint32_t offset, std::uint32_t length);
void dos_unlock(std::int16_t handle, std::uint32_t offset, std::uint32_t length);

void clock_ms(std::int32_t& ms);
void delay_ms(std::int32_t ms);
