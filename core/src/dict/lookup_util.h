#pragma once
// Small reads that the lookups share: they run inside the lookup's own transaction and
// never fail (what cannot be read is absent).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/storage.h"

namespace zelm::lookup_detail {

// The word's value in `frequency`, or none when absent or unreadable.
std::optional<std::uint32_t> static_frequency_in(const lmdb::Txn& txn, const DictStorage& store,
                                                 std::string_view word);

// The non-empty TAB pieces of a word-list value, in stored order.
std::vector<std::string_view> nonempty_words(std::string_view value);

// The weight of a one-character pinyin word under `reading`: when the built-in reading
// counts know the reading, the character's count there, or (a character they do not
// list under it) its static frequency divided by 1000, at least 1. Longer words and
// unknown readings keep `frequency`.
std::uint32_t reading_count_or_scaled(std::string_view reading, std::string_view word, std::uint32_t frequency);

}  // namespace zelm::lookup_detail
