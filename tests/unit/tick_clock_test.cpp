// The real tick clock: the time of day in BIOS ticks, and an idle step that
// lasts until the count has moved on.
#include "platform/pc/tick_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The PC's timer: 1193180 Hz divided by 65536, about 18.2 ticks a second.
constexpr double TICKS_PER_SECOND = 1193180.0 / 65536.0;
constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Sets TZ for one test and puts back what was there.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> saved_;
};

double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// In zones with a fixed offset from UTC, local midnight is the UTC one moved
// by the offset: the count must be the ticks since then, read between two
// readings of the host's clock.
TEST(TickClock, CountsTicksSinceLocalMidnight) {
    tick_clock_set_source(nullptr, nullptr);
    struct ZoneCase {
        const char* tz;
        std::int64_t east_of_utc_seconds;
    };
    // clang-format off
    const ZoneCase zones[] = {
        {"UTC0",       0},
        {"<+03>-3",    3 * 3600},
        {"<-0930>9:30", -(9 * 3600 + 30 * 60)},
    };
    // clang-format on
    for (const ZoneCase& zone : zones) {
        TimeZone tz(zone.tz);
        double before = seconds_now();
        std::uint32_t ticks = tick_clock_ticks();
        double after = seconds_now();
        auto since_midnight = [&](double epoch_seconds) {
            double local = epoch_seconds + static_cast<double>(zone.east_of_utc_seconds);
            return std::fmod(local, static_cast<double>(SECONDS_PER_DAY));
        };
        double first = since_midnight(before);
        double last = since_midnight(after);
        if (last < first) GTEST_SKIP() << "local midnight passed during the reading";
        EXPECT_LT(ticks, TICKS_PER_DAY) << zone.tz;
        // One tick of room on either side for the rounding of the count.
        EXPECT_GE(static_cast<double>(ticks), first * TICKS_PER_SECOND - 1.0) << zone.tz;
        EXPECT_LE(static_cast<double>(ticks), last * TICKS_PER_SECOND + 1.0) << zone.tz;
    }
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

// A sleep ends once the count shows the tick asked for (at least the next),
// soon after; after the last tick of the day the count starts again at 0 at
// midnight, and the sleep lasts until then instead of ending at once.
TEST(TickClock, ASleepLastsUntilTheCountMovesAndAcrossMidnight) {
    constexpr std::int64_t US_PER_DAY = 86400LL * 1000000;
    constexpr std::int64_t LONGEST = 1000000;
    constexpr std::int64_t SOON = 1000;  // woken this soon after the count moved
    auto count_at = [](std::int64_t us) {
        return us >= US_PER_DAY ? 0 : us * 1193180 / (65536LL * 1000000);
    };
    auto first_us_of = [](std::int64_t tick) {
        return tick >= TICKS_PER_DAY ? US_PER_DAY : (tick * 65536LL * 1000000 + 1193179) / 1193180;
    };
    struct Case {
        const char* name;
        std::int64_t now_us;
        std::uint32_t tick;
    };
    constexpr std::uint32_t LAST = TICKS_PER_DAY - 1;
    // clang-format off
    const Case cases[] = {
        {"mid-morning, three ticks on",          36000LL * 1000000,  655000},
        {"a tick already past: the next one",    36000LL * 1000000,  10},
        {"the last tick, early in it",           US_PER_DAY - 50000, LAST},
        {"the last tick, past its 55 ms",        US_PER_DAY - 1500,  LAST},
        {"the last microsecond of the day",      US_PER_DAY - 1,     LAST},
        {"a tick of tomorrow asked for",         US_PER_DAY - 1500,  TICKS_PER_DAY + 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t wait = tick_clock_sleep_us(c.now_us, c.tick, LONGEST);
        ASSERT_GT(wait, 0);
        std::int64_t wanted = std::max<std::int64_t>(c.tick, count_at(c.now_us) + 1);
        std::int64_t due = first_us_of(wanted);
        std::int64_t woken = c.now_us + wait;
        if (due - c.now_us > LONGEST) {
            EXPECT_EQ(wait, LONGEST);
            continue;
        }
        EXPECT_GE(woken, due);
        EXPECT_LT(woken, due + SOON);
        if (due == US_PER_DAY) {
            EXPECT_EQ(count_at(woken), 0);
        }
    }
}

}  // namespace
