#pragma once
// Small reads that the lookups share: they run inside the lookup's own transaction and
// never fail (what cannot be read is absent).
#include <algorithm>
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

// Calls `fn` with each non-empty TAB piece of a word-list value, in stored order, until
// it returns false. Nothing is split beyond the piece where it stops, which matters for
// the long lists of the abbreviation index.
template <class F>
void for_each_nonempty_word(std::string_view value, F&& fn) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t tab = value.find('\t', start);
        if (tab == std::string_view::npos) tab = value.size();
        if (tab > start && !fn(value.substr(start, tab - start))) return;
        start = tab + 1;
    }
}

// A stable sort of `items` by `less` over `key_of(item)`, each key worked out once
// rather than at every comparison, and each item moved once. Gives the order that a
// stable sort comparing the items themselves gives.
template <class T, class KeyOf, class Less>
void stable_sort_by_key(std::vector<T>& items, KeyOf key_of, Less less) {
    if (items.size() < 2) return;
    using Key = decltype(key_of(items.front()));
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(key_of(item));
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return less(keys[a], keys[b]); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::uint32_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

// The weight of a one-character pinyin word under `reading`: when the built-in reading
// counts know the reading, the character's count there, or (a character they do not
// list under it) its static frequency divided by 1000, at least 1. Longer words and
// unknown readings keep `frequency`.
std::uint32_t reading_count_or_scaled(std::string_view reading, std::string_view word, std::uint32_t frequency);

}  // namespace zelm::lookup_detail
