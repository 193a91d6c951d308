#pragma once
// The store reads that go through the preheat cache, and the reading of the Wubi hot
// words that the preheat run puts into it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dict/preheat_cache.h"
#include "dict/storage.h"

namespace zelm {

// The static frequency of a word: from the cache when preheating is enabled and the
// cache holds the word, otherwise from the store (none when it has none).
std::optional<std::uint32_t> cached_static_frequency(const DictStorage& store, std::string_view word);
// cached_static_frequency of each word, same order and length. The words the cache cannot
// answer share one read transaction instead of opening one each; a failure to open it is
// logged once for each of them, as the single reads would.
std::vector<std::optional<std::uint32_t>> cached_static_frequencies(const DictStorage& store,
                                                                    std::span<const std::string> words);

// How many entries `db` holds; 0 when the store cannot be read. Lets a caller size a map
// before it fills it.
std::size_t stored_entries(const DictStorage& store, const lmdb::Db& db);

// The Wubi edition whose hot words the preheat loads, from the configuration: Wubi 86
// when the enabled modes name it, else Wubi 98 when they name that, else the mixed
// mode's Wubi version (Wubi 86 when it has none).
int preheat_wubi_edition();

// The hot words of the edition chosen by preheat_wubi_edition(), logged.
std::vector<HotWordList> load_wubi_hot_words(const DictStorage& store, std::size_t max_code_len);

// Every code of at most `max_code_len` bytes of the Wubi 86 or 98 table with its words
// and their static frequencies (1 without one): lists by code ascending, words most
// frequent first (table order among equals). Empty when the store cannot be read.
std::vector<HotWordList> read_wubi_hot_words(const DictStorage& store, std::size_t max_code_len, int edition);

}  // namespace zelm
