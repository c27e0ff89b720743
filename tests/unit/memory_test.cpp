// Memory blocks from DOS: paragraph rounding, clearing only what was asked
// for, the out-of-memory message and exit, freeing; and the pool behind them.
#include "dos/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos_fixtures.h"
#include "platform/host/process.h"
#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_services.h"
#include "platform/pc/video_memory.h"
#include "ui/console.h"

namespace {

// Counts the memory calls on their way to the POSIX services.
struct MemoryCalls {
    static inline std::vector<std::uint16_t> allocated;  // BX of each function 48h
    static inline int frees = 0;
    static void handler(DosRegisters& regs) {
        if (regs.ax >> 8 == DOS_ALLOCATE) allocated.push_back(regs.bx);
        if (regs.ax >> 8 == DOS_FREE) ++frees;
        dos_posix_services(regs);
    }
    static void install() {
        allocated.clear();
        frees = 0;
        dos_set_handler(handler);
    }
};

std::string screen_row(int row) {
    std::string text;
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        text.push_back(static_cast<char>(video_get(column, row).character));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class Memory : public ::testing::Test {
  protected:
    void SetUp() override {
        address_space_reset();
        MemoryCalls::install();
    }
    void TearDown() override {
        dos_set_handler(nullptr);
        process_set_exit_hook(nullptr);
        address_space_reset();
    }
};

TEST_F(Memory, RequestsAreRoundedUpToWholeParagraphs) {
    struct Case {
        std::uint16_t bytes;
        std::uint16_t paragraphs;
    } cases[] = {{1, 1}, {16, 1}, {17, 2}, {65520, 4095}, {65521, 4096}, {65535, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        MemoryCalls::install();
        FarPointer block{};
        dos_getmem(block, c.bytes);
        ASSERT_EQ(MemoryCalls::allocated, std::vector<std::uint16_t>{c.paragraphs});
        EXPECT_EQ(block.offset, 0);
        // Every byte asked for is there and zero, also past 65520.
        const std::uint8_t* host = address_space_host(block, c.bytes);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(std::count(host, host + c.bytes, 0), c.bytes);
        dos_freemem(block);
    }
}

TEST_F(Memory, OnlyTheRequestedBytesAreCleared) {
    FarPointer block{};
    dos_getmem(block, 32);
    std::memset(address_space_host(block, 32), 0xAA, 32);
    FarPointer first = block;
    dos_freemem(block);
    dos_getmem(block, 17);
    ASSERT_EQ(block, first);  // first fit hands out the same paragraphs again
    const std::uint8_t* host = address_space_host(block, 32);
    EXPECT_EQ(std::count(host, host + 17, 0), 17);
    EXPECT_EQ(std::count(host + 17, host + 32, 0xAA), 15);
    dos_freemem(block);
}

TEST_F(Memory, RefusalWritesTheSizesAndEndsWithNinetyNine) {
    address_space_reset(300);
    FarPointer kept{};
    dos_getmem(kept, 200 * 16);  // leaves 100 paragraphs
    video_reset(VIDEO_MODE_COLOUR, ATTR_DEFAULT);
    direct_video = true;
    process_set_exit_hook(throw_program_exit);
    FarPointer block{};
    try {
        dos_getmem(block, 65520);
        ADD_FAILURE() << "dos_getmem returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 99);
    }
    EXPECT_EQ(screen_row(0), "");
    EXPECT_EQ(screen_row(1), "dos_getmem: Can't allocate 65520 bytes.");
    EXPECT_EQ(screen_row(2), "Largest available block is 1600 bytes.");
    // No line break after the message.
    EXPECT_EQ(video_memory().cursor_row, 2);
    EXPECT_EQ(video_memory().cursor_column, 38);
    EXPECT_TRUE(block.is_null());
    EXPECT_EQ(address_space_largest_free(), 100);  // nothing freed on the way out
}

TEST_F(Memory, FreeingNullDoesNothingAndAFreedPointerIsNull) {
    FarPointer block{};
    dos_freemem(block);
    EXPECT_EQ(MemoryCalls::frees, 0);
    dos_getmem(block, 100);
    dos_freemem(block);
    EXPECT_TRUE(block.is_null());
    dos_freemem(block);
    EXPECT_EQ(MemoryCalls::frees, 1);
}

TEST(ConventionalMemory, FirstFitSplitsAndCoalesces) {
    address_space_reset(100);
    std::uint16_t a = 0, b = 0, c = 0, d = 0, largest = 0;
    ASSERT_TRUE(address_space_allocate(10, a, largest));
    ASSERT_TRUE(address_space_allocate(20, b, largest));
    ASSERT_TRUE(address_space_allocate(30, c, largest));
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(c, b + 20);
    EXPECT_EQ(address_space_largest_free(), 40);

    ASSERT_TRUE(address_space_free(b));
    EXPECT_FALSE(address_space_free(b));      // already free
    EXPECT_FALSE(address_space_free(b + 1));  // not the start of a block
    ASSERT_TRUE(address_space_allocate(15, d, largest));
    EXPECT_EQ(d, b);  // the first hole that fits, not the larger one after it

    EXPECT_FALSE(address_space_allocate(41, d, largest));
    EXPECT_EQ(largest, 40);

    ASSERT_TRUE(address_space_free(a));
    ASSERT_TRUE(address_space_free(b));
    EXPECT_EQ(address_space_largest_free(), 40);  // 10 + 15 + 5 lie before c
    ASSERT_TRUE(address_space_allocate(30, d, largest));
    EXPECT_EQ(d, a);
    ASSERT_TRUE(address_space_free(d));
    ASSERT_TRUE(address_space_free(c));
    EXPECT_EQ(address_space_largest_free(), 100);

    // A request for nothing still gets a segment of its own.
    ASSERT_TRUE(address_space_allocate(0, a, largest));
    ASSERT_TRUE(address_space_allocate(0, b, largest));
    EXPECT_NE(a, b);
    address_space_reset();
}

TEST(FarMemory, PointersReachOnlyTheAddressSpace) {
    address_space_reset(16);
    std::uint16_t end_segment = CONVENTIONAL_MEMORY_FIRST_SEGMENT + 16;
    EXPECT_EQ(address_space_host(FarPointer{}), nullptr);
    EXPECT_EQ(address_space_host(FarPointer{0x40, 0x49}), nullptr);
    EXPECT_NE(address_space_host(DOS_NAME_POINTER, DOS_NAME_BYTES), nullptr);
    EXPECT_NE(address_space_host(FarPointer{CONVENTIONAL_MEMORY_FIRST_SEGMENT, 0}, 256), nullptr);
    EXPECT_EQ(address_space_host(FarPointer{CONVENTIONAL_MEMORY_FIRST_SEGMENT, 0}, 257), nullptr);
    EXPECT_EQ(address_space_host(FarPointer{end_segment, 0}), nullptr);
    // Segment and offset add up: the same byte by two names.
    EXPECT_EQ(address_space_host(FarPointer{CONVENTIONAL_MEMORY_FIRST_SEGMENT, 0x20}),
              address_space_host(FarPointer{CONVENTIONAL_MEMORY_FIRST_SEGMENT + 2, 0}));
    address_space_reset();
}

}  // namespace
