#include "platform/pc/tick_clock.h"

#include <time.h>

namespace {

constexpr std::int64_t US_PER_SECOND = 1000000;
constexpr std::int64_t NS_PER_US = 1000;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::int64_t TIMER_HZ = 1193180;
constexpr std::int64_t TIMER_DIVISOR = 65536;
// Wake a little after the tick is due, so the reading that follows sees it.
constexpr std::int64_t WAKE_MARGIN_US = 200;
// A clock that jumps never makes one idle step longer than a tick.
constexpr std::int64_t LONGEST_IDLE_US = 55000;
// ... and a wait for a later tick never one longer than this.
constexpr std::int64_t LONGEST_WAIT_US = 1000000;

TickSource tick_source = nullptr;
TickSleep tick_sleep = nullptr;

// Microseconds since local midnight. A leap second or a jump in the clock
// stays inside the day.
std::int64_t us_since_midnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::int64_t seconds = std::int64_t{local.tm_hour} * 3600 + std::int64_t{local.tm_min} * 60 +
                           std::int64_t{local.tm_sec};
    if (seconds >= SECONDS_PER_DAY) seconds = SECONDS_PER_DAY - 1;
    return seconds * US_PER_SECOND + now.tv_nsec / NS_PER_US;
}

std::uint32_t ticks_at(std::int64_t us) {
    std::int64_t ticks = us * TIMER_HZ / (TIMER_DIVISOR * US_PER_SECOND);
    if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
    return static_cast<std::uint32_t>(ticks);
}

std::uint32_t real_ticks() {
    return ticks_at(us_since_midnight());
}

// The first microsecond of the day at which the count shows tick. The count
// after the last tick of the day is 0, at midnight, a little later than
// another tick would be due.
std::int64_t first_us_of(std::int64_t tick) {
    if (tick >= TICKS_PER_DAY) return SECONDS_PER_DAY * US_PER_SECOND;
    return (tick * TIMER_DIVISOR * US_PER_SECOND + TIMER_HZ - 1) / TIMER_HZ;
}

void real_sleep(std::int64_t wanted_tick, std::int64_t longest_us, TickWatch watch) {
    std::int64_t wait = tick_clock_sleep_us(us_since_midnight(),
                                            static_cast<std::uint32_t>(wanted_tick), longest_us);
    if (watch != nullptr) {
        watch(wait);
        return;
    }
    timespec span{static_cast<time_t>(wait / US_PER_SECOND),
                  static_cast<long>(wait % US_PER_SECOND * NS_PER_US)};
    // A signal cuts the sleep short; the caller reads the clock again anyway,
    // and the wait serves the signal.
    nanosleep(&span, nullptr);
}

void idle_step(std::int64_t wanted_tick, std::int64_t longest_us, TickWatch watch = nullptr) {
    if (tick_sleep != nullptr)
        tick_sleep();
    else
        real_sleep(wanted_tick, longest_us, watch);
}

}  // namespace

std::uint32_t tick_clock_ticks() {
    return tick_source != nullptr ? tick_source() : real_ticks();
}

void tick_clock_sleep() {
    idle_step(0, LONGEST_IDLE_US);
}

void tick_clock_sleep_until(std::uint32_t tick, TickWatch watch) {
    idle_step(tick, LONGEST_WAIT_US, watch);
}

std::int64_t tick_clock_sleep_us(std::int64_t now_us, std::uint32_t tick, std::int64_t longest_us) {
    std::int64_t wanted = tick;
    std::int64_t next_tick = std::int64_t{ticks_at(now_us)} + 1;
    if (wanted < next_tick) wanted = next_tick;
    std::int64_t wait = first_us_of(wanted) - now_us + WAKE_MARGIN_US;
    if (wait > longest_us) wait = longest_us;
    return wait;
}

void tick_clock_set_source(TickSource ticks_source, TickSleep idle_sleep) {
    tick_source = ticks_source;
    tick_sleep = idle_sleep;
}
