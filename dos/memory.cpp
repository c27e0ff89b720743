#include "dos/memory.h"

#include <cstring>
#include <string>

#include "platform/host/process.h"
#include "platform/msdos/dos_services.h"
#include "ui/console.h"

namespace {

constexpr int EXIT_OUT_OF_MEMORY = 99;

std::uint16_t function_word(std::uint8_t function) {
    return static_cast<std::uint16_t>(function << 8);
}

}  // namespace

void dos_getmem(FarPointer& block, std::uint16_t bytes) {
    // Rounded up in 32 bits: in 16, a request above 65520 bytes wraps to no
    // paragraphs at all, and clearing it would run past the block.
    std::uint32_t paragraphs = (std::uint32_t{bytes} + PARAGRAPH_BYTES - 1) / PARAGRAPH_BYTES;
    DosRegisters regs{};
    regs.ax = function_word(DOS_ALLOCATE);
    regs.bx = static_cast<std::uint16_t>(paragraphs);
    dos_interrupt(regs);
    if ((regs.flags & DOS_CARRY_FLAG) != 0) {
        std::uint32_t largest_bytes = std::uint32_t{regs.bx} * PARAGRAPH_BYTES;
        std::string message = "\r\ndos_getmem: Can't allocate " + std::to_string(bytes) +
                              " bytes.\r\nLargest available block is " +
                              std::to_string(largest_bytes) + " bytes.";
        console_write(message);
        process_exit(EXIT_OUT_OF_MEMORY);
    }
    block = {regs.ax, 0};
    // Only the bytes asked for: the rest of the last paragraph stays as DOS left it.
    if (std::uint8_t* host = address_space_host(block, bytes); host != nullptr)
        std::memset(host, 0, bytes);
}

void dos_freemem(FarPointer& block) {
    if (block.is_null()) return;
    DosRegisters regs{};
    regs.ax = function_word(DOS_FREE);
    regs.es = block.segment;
    dos_interrupt(regs);
    block = {};
}
