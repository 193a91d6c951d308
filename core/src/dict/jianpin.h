#pragma once
// The abbreviation (jianpin) index: under the initials of a pinyin key ("zg" for
// zhongguo), the words of every pinyin key with those initials, most frequent first.
// Built once from the `pinyin` table by a background job; rebuilt only when found empty.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/storage.h"
#include "input/prefix_match.h"
#include "util/result.h"

namespace zelm {

inline constexpr std::size_t JIANPIN_MIN_KEY = 2;
inline constexpr std::size_t JIANPIN_MAX_KEY = 6;
inline constexpr std::size_t JIANPIN_MAX_WORDS = 2000;

// The first letter of every syllable of `pinyin`, in order; case is kept.
std::string jianpin_key(std::string_view pinyin);

// Rebuilds the whole index in one write transaction (the old index stays when anything
// fails); the number of keys written.
Result<std::size_t> write_jianpin_index(const DictStorage& store);

// Whether the index holds anything; false when it cannot be read.
bool jianpin_index_exists(const DictStorage& store);

// The words under `initials` in stored order, each with its static frequency (1 when it
// has none).
std::vector<std::pair<std::string, std::uint32_t>> words_for_jianpin(const DictStorage& store,
                                                                   std::string_view initials);
// The same, keeping only the words that `keep` accepts; the others cost no frequency read.
std::vector<std::pair<std::string, std::uint32_t>> words_for_jianpin(
    const DictStorage& store, std::string_view initials, const std::function<bool(std::string_view word)>& keep);

// Abbreviation prefix matches (kind 4) for typed initials: the words of every index key
// that begins with them, in key order, each word once, cut to `limit`.
std::vector<PrefixMatch> lookup_jianpin(const DictStorage& store, std::string_view typed, std::size_t limit);

}  // namespace zelm
