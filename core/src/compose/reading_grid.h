#pragma once
// The reading grid: for a list of pinyin syllables (or, in abbreviation mode, single typed
// letters read as initials) it gathers, for every start position and every span of one to
// eight syllables, the words or characters that can stand there with a score, and finds
// the best-scoring way to cover the whole input.
//
// The option lists of the slots are kept in a cache that the caller owns (the candidate
// engine, which guards it with its own lock and empties it when its input is reset), so
// that from one key press to the next only slots with new keys cost store reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/grid_option.h"

namespace zelm {

struct DictStorage;

// Longest span a slot may cover, in syllables.
inline constexpr std::size_t GRID_MAX_SPAN = 8;
// What every slot on a path adds to the path's total: a path made of fewer, longer pieces
// gains this much per piece saved, which is what lets a stored word beat its characters.
inline constexpr double GRID_SLOT_COST = -20.46;
// Single-character slots offer at most this many characters.
inline constexpr std::size_t GRID_CHAR_OPTIONS = 30;

// Cache key -> option list (empty lists are kept too, so a span known to have no word
// is not looked up again; the list of a span whose letters begin no stored key at all also
// tells the next key presses that no longer span at its start has a word). See
// grid_cache_key.
using GridCache = std::unordered_map<std::string, GridOptions>;

// The options of one span starting at one position.
struct GridSlot {
    std::string key;      // the span's syllables joined by "-"
    GridOptions options;  // best first, never empty
    unsigned span = 0;    // 1 to GRID_MAX_SPAN
};

// The slots that start at one syllable: place s-1 holds the slot of span s.
struct GridCell {
    std::array<std::optional<GridSlot>, GRID_MAX_SPAN> slots;
    unsigned max_span = 0;  // largest span whose place is filled; 0 when none
};

struct ReadingGrid {
    std::vector<std::string> syllables;
    std::vector<GridCell> cells;  // one per syllable
    std::size_t count = 0;        // number of syllables
    bool abbreviation = false;
};

// One step of the best path, in input order.
struct PathItem {
    std::string text;  // the slot's best option
    std::string key;   // the slot's key
    unsigned span = 0;
    std::uint32_t count = 0;  // the best option's count
    friend bool operator==(const PathItem&, const PathItem&) = default;
};

// The cache key of a slot: the slot key itself, or "jp:" and the slot key in abbreviation
// mode, so the letters z and g (jp:z-g) never meet a syllable key z-g.
std::string grid_cache_key(std::string_view slot_key, bool abbreviation);

// A slot key's syllables written together (zhong-guo: zhongguo), as the store's keys and
// the use counts' codes are.
std::string without_dashes(std::string_view slot_key);

// ln(max(count, 1)) + GRID_SLOT_COST, plus ln(user_count) + 3 when the user has chosen the
// word under this code at least once.
double grid_option_score(std::uint32_t count, std::uint32_t user_count);

// Computes the option list of a slot key (best first) when the cache does not hold it.
using GridFiller = std::function<std::vector<GridOption>(bool abbreviation, std::string_view slot_key)>;

// Builds the grid over `syllables`, taking option lists from `grid_cache` and computing
// the missing ones from the store (fill_reading_grid). A single syllable without any
// option gets the fallback: the syllable itself, so every position can be covered.
ReadingGrid build_reading_grid(std::span<const std::string> syllables, const DictStorage& store,
                               GridCache& grid_cache, bool abbreviation);
// The same with another source of option lists.
ReadingGrid build_reading_grid(std::span<const std::string> syllables, GridCache& grid_cache,
                               bool abbreviation, const GridFiller& fill);

// The options of one slot key, from the reading tables and the store, best first.
std::vector<GridOption> fill_reading_grid(bool abbreviation, std::string_view slot_key,
                                          const DictStorage& store);

// The path of largest total score from the first syllable to the last, where a slot
// counts its best option's score. Among equal totals the path found first by the
// grid's fixed visiting order wins (a longer slot at a position beats the chain of shorter
// ones that reaches the same total). Empty only for an empty grid (or a hand-built one
// that cannot be covered). When `total` is given and a path is found, it receives the
// path's total score.
std::vector<PathItem> search_reading_grid(const ReadingGrid& grid, double* total = nullptr);

// search_reading_grid(build_reading_grid(syllables, store, grid_cache, abbreviation), total)
// without making the grid: what a composition asks on every key press. The same path, the
// same lists read and kept in the cache.
std::vector<PathItem> best_reading_path(std::span<const std::string> syllables, const DictStorage& store,
                                        GridCache& grid_cache, bool abbreviation, double* total = nullptr);

}  // namespace zelm
