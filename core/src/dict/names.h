#pragma once
// The name mode's tables: which texts are surnames (so the engine can offer given-name
// characters after one), and the given-name characters under their short codes.
#include <string_view>
#include <vector>

#include "dict/storage.h"
#include "records/candidate.h"

namespace zelm {

inline constexpr std::size_t NAME_CHARS_MAX_STEPS = 30;
inline constexpr std::size_t NAME_CHARS_SHOWN = 15;

// Whether `text` is a key of surname_index; false when it cannot be read.
bool surname_index_contains(const DictStorage& store, std::string_view text);

// Given-name characters for `code`: those of the code itself (weight 900), then the first
// two of each longer code among the next keys (800); shorter codes first, at most 15.
std::vector<Candidate> lookup_name_chars(const DictStorage& store, std::string_view code);

}  // namespace zelm
