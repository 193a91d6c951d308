/*
 * Gives wall time in whole seconds and a monotonic time that tests can replace through one atomic
 * function pointer.
 */
#include "platform/clock.h"

#include <atomic>

namespace zelm::platform {
namespace {
std::atomic<MonotonicSource> monotonic_source{nullptr};
}

std::uint64_t unix_now_secs() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

MonotonicClock::time_point monotonic_now() {
    if (auto source = monotonic_source.load(std::memory_order_acquire)) return source();
    return MonotonicClock::now();
}

void set_monotonic_source_for_tests(MonotonicSource source) {
    monotonic_source.store(source, std::memory_order_release);
}

}  // namespace zelm::platform
