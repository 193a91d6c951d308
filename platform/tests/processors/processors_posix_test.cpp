// The count of processors follows the affinity the process (here: the thread) was given,
// as taskset or a container's CPU limit sets it, not the machine's count.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/thread.h"

namespace zelm::platform {
namespace {

TEST(UsableProcessorsTest, FollowTheAffinityNotTheMachine) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usable_processor_count(), CPU_COUNT(&all));
    // Narrowed to the first processor it may run on, and to the first two (where there are
    // two), on a thread of its own so that the test's own thread keeps its processors.
    int first = -1;
    int second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        if (first < 0) {
            first = cpu;
        } else {
            second = cpu;
            break;
        }
    }
    ASSERT_GE(first, 0);
    for (const int width : {1, 2}) {
        if (width == 2 && second < 0) continue;
        int seen = 0;
        std::thread narrowed([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            CPU_SET(first, &some);
            if (width == 2) CPU_SET(second, &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) seen = usable_processor_count();
        });
        narrowed.join();
        EXPECT_EQ(seen, width);
    }
}

}  // namespace
}  // namespace zelm::platform
