// The BIOS time of day: 55 ms ticks since local midnight (INT 1Ah function
// 00h), from the host's clock and local time; and the sleep between two
// readings of it, which wakes when the next tick is due instead of spinning
// on the clock (the wait for time, wait_for_tick, sleeps here).
#pragma once

#include <cstdint>

// 1193180 Hz of the timer chip divided by 65536: about 18.2 ticks a second,
// 1573040 (1800B0h) ticks in a day.
inline constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;
inline constexpr std::int32_t MS_PER_TICK = 55;

// Ticks since local midnight, 0 .. TICKS_PER_DAY - 1; goes back to 0 at midnight.
std::uint32_t tick_clock_ticks();
// Sleeps until the next tick is due. Callers read the clock again
// afterwards: a signal may end the sleep early.
void tick_clock_sleep();
// How a sleep is spent: given the microseconds it lasts, the caller's watch
// (the wait watches the terminal and the signals meanwhile) may end it early.
using TickWatch = void (*)(std::int64_t us);
// The same, but sleeps on until tick is due, for at most a second: a long
// pause wakes a few times instead of at every tick. The sleep is spent in
// watch, or in a plain sleep without one. A test double's idle step is taken
// once, instead of either.
void tick_clock_sleep_until(std::uint32_t tick, TickWatch watch = nullptr);
// How long a sleep for tick lasts at now_us microseconds after local
// midnight: until the count shows tick, at least the next tick; after the
// last tick of the day, until midnight, when the count starts again at 0.
// At most longest_us; always longer than 0, so that a pause sleeps until
// the count moves rather than spinning.
std::int64_t tick_clock_sleep_us(std::int64_t now_us, std::uint32_t tick, std::int64_t longest_us);

// A test double: ticks read from ticks_source, and idle calls idle_sleep
// (which would advance a fake clock). nullptr for either puts the real one back.
using TickSource = std::uint32_t (*)();
using TickSleep = void (*)();
void tick_clock_set_source(TickSource ticks_source, TickSleep idle_sleep);
