#pragma once
// Static word frequencies: reads of the `frequency` database, the one-time install of the
// built-in word-frequency list into it, and the Wubi full-code tables that word making
// and the usage reset need.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/frequency_text.h"
#include "dict/lmdb.h"
#include "dict/storage.h"
#include "util/result.h"
#include "wubi/word_code.h"

namespace zelm {

// The store's static frequency of a word; none when it has none (failures are logged).
std::optional<std::uint32_t> get_frequency(const DictStorage& store, std::string_view word);
// The same read within an open transaction, logged the same way.
std::optional<std::uint32_t> get_frequency_in(const DictStorage& store, const lmdb::Txn& txn, std::string_view word);

// The static frequency of each character in order, 1 for a character without one. One
// read transaction for the whole list.
std::vector<std::pair<char32_t, std::uint32_t>> char_frequencies(const DictStorage& store,
                                                                 std::span<const char32_t> chars);

// Every static frequency in key order; empty when the store cannot be read.
std::vector<WordCount> load_static_frequencies(const DictStorage& store);
// The same handed to `fn` as they are read, without building a list.
void for_each_static_frequency(const DictStorage& store,
                               const std::function<void(std::string_view word, std::uint32_t count)>& fn);

// Hands out the gzip data of a word-frequency list. It runs between the first check of
// "frequency_source" and the write transaction.
using FrequencyListSource = std::function<std::span<const unsigned char>()>;

// Fills `frequency` from the built-in word-frequency list, once per store: true when it
// installed now, false when the store already had it (this or another process got there
// first), or the first error (the store is then left as it was).
Result<bool> install_frequency_source(const DictStorage& store);
Result<bool> install_frequency_source(const DictStorage& store, const FrequencyListSource& source);

// The full codes of every single character of the store's Wubi 86 or 98 code table, read
// within `txn`. `edition` is 86 or 98.
Result<CharCodeTable> read_wubi_full_codes(const DictStorage& store, const lmdb::Txn& txn, int edition);

// Like read_wubi_full_codes in a read transaction of its own; a failure is logged and
// returned.
Result<CharCodeTable> try_load_wubi_full_codes(const DictStorage& store, int edition);
// The same, never failing: a failure gives an empty table (word making then finds no codes).
CharCodeTable load_wubi_full_codes(const DictStorage& store, int edition);

}  // namespace zelm
