// Conventional memory: the host block behind the emulated address space, the
// DOS layer's own data segment in it, and the pool of paragraphs that INT 21h
// functions 48h and 49h hand out and take back.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/dos/far_memory.h"

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

// Everything below the data segment stands for the interrupt vectors and the
// BIOS data area: no far pointer there reaches host memory, so the null
// pointer never does.
inline constexpr std::uint16_t DOS_DATA_SEGMENT = 0x0100;
inline constexpr std::uint16_t DOS_DATA_PARAGRAPHS = 0x0200;  // 8 KiB

// The zero-terminated name that DS:DX points at holds a whole host path:
// PATH_MAX bytes and its zero. A longer name is stored cut at PATH_MAX bytes,
// which the host refuses as too long, so it can never open some other file.
inline constexpr std::uint16_t DOS_NAME_OFFSET = 0;
inline constexpr std::size_t DOS_NAME_BYTES = PATH_MAX + 1;
// The disk transfer area that find first fills in: the 43 bytes of the DOS
// search record.
inline constexpr std::uint16_t DOS_SEARCH_RECORD_OFFSET = 0x1010;
inline constexpr std::size_t DOS_SEARCH_RECORD_BYTES = 43;

inline constexpr FarPointer DOS_NAME_POINTER{DOS_DATA_SEGMENT, DOS_NAME_OFFSET};
inline constexpr FarPointer DOS_SEARCH_RECORD_POINTER{DOS_DATA_SEGMENT, DOS_SEARCH_RECORD_OFFSET};

static_assert(DOS_NAME_OFFSET + DOS_NAME_BYTES <= DOS_SEARCH_RECORD_OFFSET);
static_assert(DOS_SEARCH_RECORD_OFFSET + DOS_SEARCH_RECORD_BYTES <=
              std::size_t{DOS_DATA_PARAGRAPHS} * PARAGRAPH_BYTES);

// The pool starts right after the data segment. 512 KiB by default: room for
// the editor's two 65520-byte record buffers and plenty more.
inline constexpr std::uint16_t CONVENTIONAL_MEMORY_FIRST_SEGMENT =
    DOS_DATA_SEGMENT + DOS_DATA_PARAGRAPHS;
inline constexpr std::uint16_t CONVENTIONAL_MEMORY_DEFAULT_PARAGRAPHS = 0x8000;
// Every segment of the pool must fit in 16 bits.
inline constexpr std::uint16_t CONVENTIONAL_MEMORY_MAX_PARAGRAPHS =
    0xFFFF - CONVENTIONAL_MEMORY_FIRST_SEGMENT;

// Empties the pool and makes it paragraphs long (at most the maximum above);
// the data segment is cleared too. Tests use it to set a small pool.
void conventional_memory_reset(std::uint16_t paragraphs = CONVENTIONAL_MEMORY_DEFAULT_PARAGRAPHS);

// First fit. On success segment is the block's first paragraph; on refusal
// largest is the size in paragraphs of the largest free block.
bool conventional_memory_allocate(std::uint16_t paragraphs, std::uint16_t& segment,
                                  std::uint16_t& largest);
// False when segment is not the start of an allocated block.
bool conventional_memory_free(std::uint16_t segment);
std::uint16_t conventional_memory_largest_free();

// The host bytes at a linear address (segment * 16 + offset), or nullptr when
// fewer than length bytes of the address space follow it.
std::uint8_t* conventional_memory_at(std::uint32_t linear, std::size_t length);
