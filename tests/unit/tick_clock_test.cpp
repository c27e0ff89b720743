// The real tick clock: the time of day in BIOS ticks, and an idle step that
// lasts until the count has moved on.
#include "platform/pc/tick_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>

namespace {

std::int64_t ticks_now_by_local_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::int64_t ms =
        (std::int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
        now.tv_nsec / 1000000;
    return ms * 1193180 / 65536 / 1000;
}

TEST(TickClock, CountsTicksSinceLocalMidnight) {
    tick_clock_set_source(nullptr, nullptr);
    std::int64_t expected = ticks_now_by_local_time();
    std::uint32_t ticks = tick_clock_ticks();
    EXPECT_LT(ticks, TICKS_PER_DAY);
    // A generous margin: only the arithmetic is under test, not the machine.
    std::int64_t apart = std::llabs(std::int64_t{ticks} - expected);
    EXPECT_TRUE(apart <= 20 || apart >= TICKS_PER_DAY - 20) << ticks << " vs " << expected;
}

TEST(TickClock, AnIdleStepEndsOnceTheCountHasMoved) {
    tick_clock_set_source(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        std::uint32_t before = tick_clock_ticks();
        tick_clock_sleep();
        EXPECT_NE(tick_clock_ticks(), before);
    }
}

TEST(TickClock, AnIdleUntilATickEndsNoEarlierThanThatTick) {
    tick_clock_set_source(nullptr, nullptr);
    std::uint32_t wanted = tick_clock_ticks() + 3;
    // Near midnight the count starts again, and the wait ends there.
    if (wanted >= TICKS_PER_DAY) GTEST_SKIP() << "too close to midnight";
    tick_clock_sleep_until(wanted);
    EXPECT_GE(tick_clock_ticks(), wanted);
}

}  // namespace
