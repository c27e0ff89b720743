// The emulated real-mode address space: segment:offset pointers into one
// block of host memory that holds the program's data segment and the
// conventional memory pool that DOS hands out in paragraphs of 16 bytes.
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

// The host address of a far pointer, or nullptr when it does not point into
// the address space or fewer than length bytes follow it there.
std::uint8_t* far_to_host(FarPointer pointer, std::size_t length = 1);
