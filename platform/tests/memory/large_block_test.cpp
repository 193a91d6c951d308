// Large blocks come zeroed, page-aligned and writable from end to end, and the allocator
// sends only blocks of the large size to them. (The preheat cache's tests use the maps
// made with it, at their full size.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace zelm::platform {
namespace {

TEST(LargeBlockTest, BlocksAreZeroedAlignedAndWritableThroughout) {
    for (const std::size_t bytes : {LARGE_BLOCK_BYTES, 3 * LARGE_BLOCK_BYTES + 12345}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(allocate_large_block(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](unsigned char b) { return b == 0; }));
        block[0] = 1;
        block[bytes - 1] = 2;
        EXPECT_EQ(block[0] + block[bytes - 1], 3);
        free_large_block(block, bytes);
    }
    free_large_block(nullptr, LARGE_BLOCK_BYTES);  // nothing to give back: no harm
}

TEST(LargeBlockTest, AllocatorHandsBackWhatItTookAtEverySize) {
    // Under the address sanitizer a small block handed to the system's free, or a large one
    // to the heap's, is reported; the contents show each block is the caller's own.
    LargeBlockAllocator<std::uint64_t> alloc;
    for (const std::size_t n : {std::size_t{1}, LARGE_BLOCK_BYTES / 8 - 1, LARGE_BLOCK_BYTES / 8, LARGE_BLOCK_BYTES}) {
        SCOPED_TRACE(n);
        std::uint64_t* p = alloc.allocate(n);
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < n; i += 4096) p[i] = i + 1;
        p[n - 1] = n;
        EXPECT_EQ(p[n - 1], n);
        alloc.deallocate(p, n);
    }
    std::vector<int, LargeBlockAllocator<int>> grown;
    for (int i = 0; i < 1'000'000; ++i) grown.push_back(i);  // through both kinds of block
    EXPECT_EQ(grown[999'999], 999'999);
    EXPECT_EQ(LargeBlockAllocator<int>{}, LargeBlockAllocator<char>{});
}

}  // namespace
}  // namespace zelm::platform
