#pragma once
// The characters of a reading ranked by how often they are used: the store's static
// frequencies (or the preheat's copy of them) laid over the readings tables of
// pinyin/reading.h, which know no counts of their own beyond the built-in text.
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pinyin/reading.h"

namespace zelm {

struct DictStorage;

// Where the frequencies of single characters come from when the preheat has not loaded
// them: the store that the candidate engine installs (CHAR_FREQUENCY_STORE), held only
// while someone else holds it, so it closes with the engine.
void set_char_frequency_store(std::shared_ptr<DictStorage> store);

// The characters of the reading, most frequent first, at most `n`.
std::vector<FrequencyPair> top_chars_for_reading(std::string_view reading, std::size_t n);
// Characters of the readings that start with `prefix`, a few of each reading, most
// frequent first, at most `limit`.
std::vector<PrefixItem> top_chars_for_reading_prefix(std::string_view prefix, std::size_t limit);
// Each character with its frequency, in the order given.
std::vector<FrequencyPair> pair_chars_with_frequency(std::span<const char32_t> chars);

}  // namespace zelm
