// Far pointers into the emulated real-mode address space.
#include "platform/dos/far_memory.h"

#include "platform/dos/address_space.h"

std::uint8_t* far_to_host(FarPointer pointer, std::size_t length) {
    std::uint32_t linear = std::uint32_t{pointer.segment} * PARAGRAPH_BYTES + pointer.offset;
    return conventional_memory_at(linear, length);
}
