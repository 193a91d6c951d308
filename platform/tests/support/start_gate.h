#pragma once
// A gate for a fixed number of threads: each one that arrives waits until all have come,
// then all go on at once. Tests use it where their threads must start together.
//
// It stands in for std::barrier, which in the MinGW-w64 GCC 12 runtime waits through
// std::atomic::wait; without a futex to wait on, that runtime can lose the wake-up, and a
// thread then waits at the barrier for ever while the others have gone on.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zelm::testing {

class StartGate {
public:
    explicit StartGate(std::size_t threads) : waiting_for_(threads) {}
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    // Used once by each of the threads.
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (waiting_for_ > 0 && --waiting_for_ == 0) {
            opened_.notify_all();
            return;
        }
        opened_.wait(lock, [&] { return waiting_for_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::size_t waiting_for_;
};

}  // namespace zelm::testing
