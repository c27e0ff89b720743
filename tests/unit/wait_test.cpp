// The wait against a terminal double whose keys come down a pipe: what the
// terminal sends goes into the keystroke queue, and a queue that overflows
// rings the bell once, until it has been emptied.
#include "platform/wait/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/pc/keyboard.h"
#include "tests/support/pc_reset.h"

namespace {

class Wait : public testing::Test {
  protected:
    void SetUp() override {
        reset_pc();
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        test_terminal.keys_fd = keys[0];
        wait_open();
    }
    void TearDown() override {
        test_terminal.keys_fd = -1;
        wait_open();
        close(keys[0]);
        close(keys[1]);
        keyboard_flush();
    }
    // Types count keys at the terminal, a pipe's worth at a time, each
    // taken in by the wait before the next.
    void type(std::size_t count) {
        const std::string chunk(4096, 'x');
        while (count > 0) {
            std::size_t now = std::min(count, chunk.size());
            ASSERT_EQ(write(keys[1], chunk.data(), now), static_cast<ssize_t>(now));
            wait_watch();
            count -= now;
        }
    }
    int keys[2] = {-1, -1};
};

TEST_F(Wait, AQueueOverflowRingsOnceUntilTheQueueHasEmptied) {
    type(KEYBOARD_QUEUE_LIMIT);
    EXPECT_EQ(bells_rung(), 0);
    type(5000);
    EXPECT_EQ(bells_rung(), 1);
    type(5000);
    EXPECT_EQ(bells_rung(), 1);
    // Some keys taken, the queue full again: still the same overflow.
    Keystroke key{};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(keyboard_pop(key));
    type(100);
    EXPECT_EQ(bells_rung(), 1);
    // Emptied, then flooded again: a new overflow, a new bell.
    while (keyboard_pop(key)) {
    }
    type(KEYBOARD_QUEUE_LIMIT + 10);
    EXPECT_EQ(bells_rung(), 2);
}

}  // namespace
