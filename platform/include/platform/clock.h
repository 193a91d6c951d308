#pragma once
// Wall-clock seconds and a monotonic clock that tests can replace.
#include <chrono>
#include <cstdint>

namespace zelm::platform {

// Whole seconds since 1970-01-01 UTC; 0 before 1970.
std::uint64_t unix_now_secs();
// Tests install a function that answers unix_now_secs(); nullptr restores the real clock.
using UnixSecsSource = std::uint64_t (*)();
void set_unix_now_secs_source_for_tests(UnixSecsSource source);

// Nanoseconds since 1970-01-01 UTC: the clock that file times are compared with.
std::int64_t unix_now_ns();
// Tests install a function that answers unix_now_ns(); nullptr restores the real clock.
// (unix_now_secs() has a source of its own, above.)
using WallClockNsSource = std::int64_t (*)();
void set_wall_clock_ns_source_for_tests(WallClockNsSource source);

using MonotonicClock = std::chrono::steady_clock;
MonotonicClock::time_point monotonic_now();

// Tests install a function that answers monotonic_now(); nullptr restores the real clock.
using MonotonicSource = MonotonicClock::time_point (*)();
void set_monotonic_source_for_tests(MonotonicSource source);

}  // namespace zelm::platform
