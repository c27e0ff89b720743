// The emulated real-mode address space: segment:offset pointers into one
// block of host memory. Below the data segment stand the interrupt vectors
// and the BIOS data area, which no pointer reaches; then the DOS layer's own
// data segment (what it holds: dos_services.h); then the conventional memory
// pool that INT 21h functions 48h and 49h hand out (first fit) and take back
// in paragraphs of 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int PARAGRAPH_BYTES = 16;

struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    bool is_null() const { return segment == 0 && offset == 0; }
    bool operator==(const FarPointer&) const = default;
};

// No far pointer below the data segment reaches host memory, so the null
// pointer never does.
inline constexpr std::uint16_t DOS_DATA_SEGMENT = 0x0100;
inline constexpr std::uint16_t DOS_DATA_PARAGRAPHS = 0x0200;  // 8 KiB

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
void address_space_reset(std::uint16_t paragraphs = CONVENTIONAL_MEMORY_DEFAULT_PARAGRAPHS);

// First fit. On success segment is the block's first paragraph; on refusal
// largest is the size in paragraphs of the largest free block.
bool address_space_allocate(std::uint16_t paragraphs, std::uint16_t& segment,
                            std::uint16_t& largest);
// False when segment is not the start of an allocated block.
bool address_space_free(std::uint16_t segment);
std::uint16_t address_space_largest_free();

// The host bytes at a linear address (segment * 16 + offset), or nullptr when
// fewer than length bytes of the address space follow it.
std::uint8_t* address_space_at(std::uint32_t linear, std::size_t length);
// The host address of a far pointer, or nullptr when it does not point into
// the address space or fewer than length bytes follow it there.
std::uint8_t* address_space_host(FarPointer pointer, std::size_t length = 1);
