#pragma once
// One way to read a slot of the reading grid, and the shared lists of them that the grid,
// its cache and the store's lookup memo hand round without copying.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelm {

struct GridOption {
    std::string text;
    double score = 0.0;
    std::uint32_t count = 0;  // static count of the word or character; 0 for the fallback
    friend bool operator==(const GridOption&, const GridOption&) = default;
};

// Option lists are shared read-only between the cache, the grids and their slots.
using GridOptions = std::shared_ptr<const std::vector<GridOption>>;

}  // namespace zelm
