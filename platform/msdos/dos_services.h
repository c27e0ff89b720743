// The MS-DOS services (INT 21h) that the program calls, carried out with
// POSIX calls and answered the way MS-DOS 7 answers them: the carry flag set
// on failure, AX the handle, byte count or DOS error code.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/msdos/address_space.h"

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

struct DosRegisters {
    std::uint16_t ax, bx, cx, dx, bp, si, di, ds, es, flags;
};

inline constexpr std::uint16_t DOS_CARRY_FLAG = 0x0001;

// INT 21h functions in use.
inline constexpr std::uint8_t DOS_SET_DTA = 0x1A;
inline constexpr std::uint8_t DOS_GET_VERSION = 0x30;
inline constexpr std::uint8_t DOS_OPEN = 0x3D;
inline constexpr std::uint8_t DOS_CLOSE = 0x3E;
inline constexpr std::uint8_t DOS_READ = 0x3F;
inline constexpr std::uint8_t DOS_WRITE = 0x40;
inline constexpr std::uint8_t DOS_SEEK = 0x42;  // AL 0: from the start of the file
inline constexpr std::uint8_t DOS_ALLOCATE = 0x48;
inline constexpr std::uint8_t DOS_FREE = 0x49;
inline constexpr std::uint8_t DOS_EXIT = 0x4C;
inline constexpr std::uint8_t DOS_FIND_FIRST = 0x4E;
inline constexpr std::uint8_t DOS_LOCK_REGION = 0x5C;  // AL 0 lock, 1 unlock
inline constexpr std::uint8_t DOS_COMMIT = 0x68;
inline constexpr std::uint8_t DOS_LONG_NAMES = 0x71;  // AL A6h: file information by handle

inline constexpr std::uint8_t DOS_LOCK = 0;
inline constexpr std::uint8_t DOS_UNLOCK = 1;
inline constexpr std::uint8_t DOS_FILE_INFO_BY_HANDLE = 0xA6;
// The record that function 71A6h fills: the volume serial number and the
// file index name one file whatever names lead to it (device and inode).
inline constexpr std::size_t DOS_FILE_INFO_VOLUME = 28;
inline constexpr std::size_t DOS_FILE_INFO_SIZE_HIGH = 32;
inline constexpr std::size_t DOS_FILE_INFO_SIZE_LOW = 36;
inline constexpr std::size_t DOS_FILE_INFO_LINKS = 40;
inline constexpr std::size_t DOS_FILE_INFO_INDEX_HIGH = 44;
inline constexpr std::size_t DOS_FILE_INFO_INDEX_LOW = 48;

// What the DOS layer keeps in its data segment. The zero-terminated name
// that DS:DX points at holds a whole host path: PATH_MAX bytes and its zero.
// A longer name is stored cut at PATH_MAX bytes, which the host refuses as
// too long, so it can never open some other file.
inline constexpr std::uint16_t DOS_NAME_OFFSET = 0;
inline constexpr std::size_t DOS_NAME_BYTES = PATH_MAX + 1;
// The disk transfer area that find first fills in: the 43 bytes of the DOS
// search record.
inline constexpr std::uint16_t DOS_SEARCH_RECORD_OFFSET = 0x1010;
inline constexpr std::size_t DOS_SEARCH_RECORD_BYTES = 43;

// The record that file information by handle fills in (52 bytes).
inline constexpr std::uint16_t DOS_FILE_INFO_OFFSET = 0x1040;
inline constexpr std::size_t DOS_FILE_INFO_RECORD_BYTES = 52;

// A scratch area for reading a file back in pieces (to compare it with what
// was loaded), in the rest of the data segment.
inline constexpr std::uint16_t DOS_SCRATCH_OFFSET = 0x1080;
inline constexpr std::size_t DOS_SCRATCH_BYTES = 0x0F80;

inline constexpr FarPointer DOS_NAME_POINTER{DOS_DATA_SEGMENT, DOS_NAME_OFFSET};
inline constexpr FarPointer DOS_SEARCH_RECORD_POINTER{DOS_DATA_SEGMENT, DOS_SEARCH_RECORD_OFFSET};
inline constexpr FarPointer DOS_FILE_INFO_POINTER{DOS_DATA_SEGMENT, DOS_FILE_INFO_OFFSET};
inline constexpr FarPointer DOS_SCRATCH_POINTER{DOS_DATA_SEGMENT, DOS_SCRATCH_OFFSET};

static_assert(DOS_NAME_OFFSET + DOS_NAME_BYTES <= DOS_SEARCH_RECORD_OFFSET);
static_assert(DOS_SEARCH_RECORD_OFFSET + DOS_SEARCH_RECORD_BYTES <= DOS_FILE_INFO_OFFSET);
static_assert(DOS_FILE_INFO_OFFSET + DOS_FILE_INFO_RECORD_BYTES <= DOS_SCRATCH_OFFSET);
static_assert(DOS_SCRATCH_OFFSET + DOS_SCRATCH_BYTES <=
              std::size_t{DOS_DATA_PARAGRAPHS} * PARAGRAPH_BYTES);

// Issues INT 21h with the function in AH. Goes to the POSIX services unless
// a test has installed a double.
void dos_interrupt(DosRegisters& regs);
using DosHandler = void (*)(DosRegisters& regs);
void dos_set_handler(DosHandler handler);  // nullptr puts the POSIX services back
void dos_posix_services(DosRegisters& regs);
