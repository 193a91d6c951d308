#pragma once
// Large blocks of zeroed memory taken straight from the system, for tables of many
// megabytes that are made whole at once (the preheat cache's hash maps). Where the system
// can back such a block with large pages it is asked to: a table of tens of megabytes then
// costs a few dozen page faults instead of thousands, which on a virtual machine is most of
// the time it takes to make it.
#include <cstddef>
#include <memory>
#include <new>

namespace zelm::platform {

// Blocks from this size on come from the system; smaller ones from the ordinary heap.
inline constexpr std::size_t LARGE_BLOCK_BYTES = 2 * 1024 * 1024;

// A zeroed block of `bytes` (at least LARGE_BLOCK_BYTES), aligned to the system's page;
// null when the system has no memory for it.
void* allocate_large_block(std::size_t bytes);
// Gives back a block of allocate_large_block with the size it was asked for.
void free_large_block(void* block, std::size_t bytes);

// Caps the heaps that the C library's allocator keeps for threads at `count`, for a
// process that starts a thread per connection: otherwise each thread that ran while others
// did may get a heap of its own, which keeps what its thread freed after the thread is gone,
// and the process's memory grows with the connections it has seen at once. Called once at
// the start of main, before other threads run. Where the allocator keeps no such heaps
// (Windows' process heap) it does nothing.
void limit_allocator_arenas(int count);

// An allocator that takes blocks of LARGE_BLOCK_BYTES or more from allocate_large_block
// and the rest from std::allocator.
template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < LARGE_BLOCK_BYTES || alignof(T) > LARGE_BLOCK_ALIGNMENT) return std::allocator<T>{}.allocate(n);
        void* block = allocate_large_block(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < LARGE_BLOCK_BYTES || alignof(T) > LARGE_BLOCK_ALIGNMENT) {
            std::allocator<T>{}.deallocate(p, n);
            return;
        }
        free_large_block(p, bytes);
    }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }

private:
    // Every system's page is at least this large, so a large block is aligned to it.
    static constexpr std::size_t LARGE_BLOCK_ALIGNMENT = 4096;
};

}  // namespace zelm::platform
