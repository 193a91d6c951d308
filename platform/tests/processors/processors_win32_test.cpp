// The count of processors follows the affinity the process was given (start /affinity, a
// job object's limit), not the machine's count.
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>

#include "platform/thread.h"

namespace zelm::platform {
namespace {

TEST(UsableProcessorsTest, FollowTheAffinityNotTheMachine) {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask));
    ASSERT_NE(process_mask, 0u);
    EXPECT_EQ(usable_processor_count(), std::popcount(process_mask));
    // Narrowed to the first processor it may run on, and to the first two (where there are
    // two); the process's own mask is given back afterwards.
    const DWORD_PTR first = process_mask & (~process_mask + 1);
    const DWORD_PTR rest = process_mask & ~first;
    const DWORD_PTR second = rest & (~rest + 1);
    for (const int width : {1, 2}) {
        if (width == 2 && second == 0) continue;
        const DWORD_PTR narrowed = width == 1 ? first : (first | second);
        ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), narrowed)) << ::GetLastError();
        const int seen = usable_processor_count();
        ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), process_mask));
        EXPECT_EQ(seen, width);
    }
    EXPECT_EQ(usable_processor_count(), std::popcount(process_mask));
}

}  // namespace
}  // namespace zelm::platform
