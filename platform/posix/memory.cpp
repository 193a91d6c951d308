#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace zelm::platform {

void* allocate_large_block(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    // Only advice: where transparent huge pages are off the block stays in small pages.
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void free_large_block(void* block, std::size_t bytes) {
    if (block) (void)::munmap(block, bytes);
}

void limit_allocator_arenas(int count) {
#ifdef M_ARENA_MAX
    if (count > 0) (void)::mallopt(M_ARENA_MAX, count);
#else
    (void)count;
#endif
}

}  // namespace zelm::platform
