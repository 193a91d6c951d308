#include "platform/memory.h"

#include <windows.h>

namespace zelm::platform {

// Large pages on Windows need a privilege that a user's programs do not hold, so the block
// is committed in ordinary pages (zeroed by the system).
void* allocate_large_block(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_large_block(void* block, std::size_t bytes) {
    (void)bytes;
    if (block) (void)::VirtualFree(block, 0, MEM_RELEASE);
}

void limit_allocator_arenas(int count) {
    // The process heap serves every thread; there are no per-thread heaps to cap.
    (void)count;
}

}  // namespace zelm::platform
