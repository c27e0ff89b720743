// Blocks of conventional memory from DOS (INT 21h functions 48h and 49h),
// handed out cleared to zero; running out is fatal here, so callers never
// see it.
#pragma once

#include <cstdint>

#include "platform/msdos/address_space.h"

// Does not return when DOS refuses: writes the size and the largest free
// block and ends the program with exit code 99.
void dos_getmem(FarPointer& block, std::uint16_t bytes);
// Gives the block back unless the pointer is null; the pointer becomes null.
void dos_freemem(FarPointer& block);
