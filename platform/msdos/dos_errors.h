// DOS error codes, and the one table that turns a POSIX errno into the code
// DOS would have given for the same failure.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

inline constexpr std::uint16_t DOS_ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint16_t DOS_ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint16_t DOS_ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint16_t DOS_ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint16_t DOS_ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint16_t DOS_ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint16_t DOS_ERROR_INSUFFICIENT_MEMORY = 8;
inline constexpr std::uint16_t DOS_ERROR_INVALID_BLOCK = 9;
inline constexpr std::uint16_t DOS_ERROR_INVALID_ACCESS = 12;
inline constexpr std::uint16_t DOS_ERROR_NOT_SAME_DEVICE = 17;
inline constexpr std::uint16_t DOS_ERROR_NO_MORE_FILES = 18;
inline constexpr std::uint16_t DOS_ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint16_t DOS_ERROR_LOCK_VIOLATION = 33;
inline constexpr std::uint16_t DOS_ERROR_DISK_FULL = 39;
// Critical errors reach the program as 150 plus the critical-error number.
inline constexpr std::uint16_t DOS_ERROR_WRITE_PROTECTED = 150;
inline constexpr std::uint16_t DOS_ERROR_DRIVE_NOT_READY = 152;
inline constexpr std::uint16_t DOS_ERROR_WRITE_FAULT = 160;
inline constexpr std::uint16_t DOS_ERROR_READ_FAULT = 161;
inline constexpr std::uint16_t DOS_ERROR_GENERAL_FAILURE = 162;

// What the failed call was doing: an I/O error is a read fault while reading
// and a write fault while writing.
enum class DosErrorContext { other, read, write };

// One errno and its DOS code. A code of 0 while reading or writing means
// the row's own code there too.
struct DosErrnoMapping {
    int error_number;
    const char* errno_name;  // as the README's table of DOS errors names it
    std::uint16_t dos_error;
    std::uint16_t while_reading = 0;
    std::uint16_t while_writing = 0;
};
// How a failed POSIX call shows up as a DOS error code. EIO and a missing
// name depend on more than the error: on whether the call read or wrote
// (dos_error_from_errno), and on what is missing of the path (path_error).
// Anything else is 162, general failure.
// clang-format off
inline constexpr DosErrnoMapping DOS_ERRNO_TABLE[] = {
    {ENOENT,       "ENOENT",       DOS_ERROR_FILE_NOT_FOUND},
    {ENOTDIR,      "ENOTDIR",      DOS_ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, "ENAMETOOLONG", DOS_ERROR_PATH_NOT_FOUND},
    {ELOOP,        "ELOOP",        DOS_ERROR_PATH_NOT_FOUND},
    {EMFILE,       "EMFILE",       DOS_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE,       "ENFILE",       DOS_ERROR_TOO_MANY_OPEN_FILES},
    {EACCES,       "EACCES",       DOS_ERROR_ACCESS_DENIED},
    {EPERM,        "EPERM",        DOS_ERROR_ACCESS_DENIED},
    {EISDIR,       "EISDIR",       DOS_ERROR_ACCESS_DENIED},
    {EBADF,        "EBADF",        DOS_ERROR_INVALID_HANDLE},
    {ENOMEM,       "ENOMEM",       DOS_ERROR_INSUFFICIENT_MEMORY},
    {EXDEV,        "EXDEV",        DOS_ERROR_NOT_SAME_DEVICE},
    {ETXTBSY,      "ETXTBSY",      DOS_ERROR_SHARING_VIOLATION},
    {EBUSY,        "EBUSY",        DOS_ERROR_SHARING_VIOLATION},
    {EAGAIN,       "EAGAIN",       DOS_ERROR_LOCK_VIOLATION},
    {ENOSPC,       "ENOSPC",       DOS_ERROR_DISK_FULL},
    {EDQUOT,       "EDQUOT",       DOS_ERROR_DISK_FULL},
    {EFBIG,        "EFBIG",        DOS_ERROR_DISK_FULL},
    {EROFS,        "EROFS",        DOS_ERROR_WRITE_PROTECTED},
    {ENXIO,        "ENXIO",        DOS_ERROR_DRIVE_NOT_READY},
    {ENODEV,       "ENODEV",       DOS_ERROR_DRIVE_NOT_READY},
    {ENOMEDIUM,    "ENOMEDIUM",    DOS_ERROR_DRIVE_NOT_READY},
    {EIO,          "EIO",          DOS_ERROR_GENERAL_FAILURE, DOS_ERROR_READ_FAULT, DOS_ERROR_WRITE_FAULT},
};
// clang-format on

// An errno twice would leave its second row unread.
constexpr bool dos_errno_rows_unique() {
    for (std::size_t i = 0; i < std::size(DOS_ERRNO_TABLE); ++i)
        for (std::size_t j = i + 1; j < std::size(DOS_ERRNO_TABLE); ++j)
            if (DOS_ERRNO_TABLE[i].error_number == DOS_ERRNO_TABLE[j].error_number) return false;
    return true;
}
static_assert(dos_errno_rows_unique(), "an errno in two rows of DOS_ERRNO_TABLE");

// The DOS code for errno; anything the table lacks is a general failure.
// ENOENT is always file not found here: telling a missing directory apart
// needs the path (the services do that).
std::uint16_t dos_error_from_errno(int error_number, DosErrorContext context);

// What a report line shows for a DOS code: its name where DOS had one
// people know, else its number.
struct DosErrorName {
    std::uint16_t dos_error;
    const char* name;
};
// clang-format off
inline constexpr DosErrorName DOS_ERROR_NAMES[] = {
    {DOS_ERROR_FILE_NOT_FOUND, "FILE NOT FOUND"},
    {DOS_ERROR_PATH_NOT_FOUND, "DIR NOT FOUND"},
    {DOS_ERROR_ACCESS_DENIED,  "ACCESS DENIED"},
};
// clang-format on
