/*
 * Reads wall time and monotonic time, each through a source that tests can replace. Every reader
 * first loads its own atomic source and calls it when one is set; otherwise it asks the real
 * clock. The three sources are independent, so replacing the seconds does not move the
 * nanoseconds.
 */
#include "platform/clock.h"

#include <atomic>

namespace zelm::platform {
namespace {
std::atomic<MonotonicSource> monotonic_source{nullptr};
std::atomic<WallClockNsSource> wall_clock_ns_source{nullptr};
std::atomic<UnixSecsSource> unix_secs_source{nullptr};
}

std::uint64_t unix_now_secs() {
    if (auto source = unix_secs_source.load(std::memory_order_acquire)) return source();
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A system clock set before 1970 gives 0; the cast alone would turn a negative count into a
    // huge one.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// Storing null brings the real clock back.
void set_unix_now_secs_source_for_tests(UnixSecsSource source) {
    unix_secs_source.store(source, std::memory_order_release);
}

std::int64_t unix_now_ns() {
    if (auto source = wall_clock_ns_source.load(std::memory_order_acquire)) return source();
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void set_wall_clock_ns_source_for_tests(WallClockNsSource source) {
    wall_clock_ns_source.store(source, std::memory_order_release);
}

MonotonicClock::time_point monotonic_now() {
    if (auto source = monotonic_source.load(std::memory_order_acquire)) return source();
    return MonotonicClock::now();
}

void set_monotonic_source_for_tests(MonotonicSource source) {
    monotonic_source.store(source, std::memory_order_release);
}

}  // namespace zelm::platform
