/*
 * Supplies the lookups with word frequencies and weights. Stored values are read singly or in
 * batches, with the preheat cache asked first where the caller gives one, and a one-character word
 * can then be weighed by the built-in counts of its reading. A batch gives one slot per word in
 * the caller's order, so results pair with words by index. A failed read, an absent word and an
 * undecodable value all leave the slot empty.
 */
#include "dict/lookup_util.h"

#include <algorithm>

#include "dict/encoding.h"
#include "pinyin/reading.h"
#include "util/utf8.h"

namespace zelm::lookup_detail {

std::optional<std::uint32_t> static_frequency_in(const lmdb::Txn& txn, const DictStorage& store,
                                                 std::string_view word) {
    auto v = txn.get(store.freq_db, word);
    if (!v || !*v) return std::nullopt;
    auto d = decode_u32(**v);
    if (!d) return std::nullopt;
    return *d;
}

std::vector<std::optional<std::uint32_t>> static_frequencies_in(const lmdb::Txn& txn, const DictStorage& store,
                                                                std::span<const std::string_view> words) {
    std::vector<std::optional<std::uint32_t>> out(words.size());
    if (words.empty()) return out;
    auto cursor = txn.cursor(store.freq_db);
    if (!cursor) {
        // As a read of its own would: each word then fails alone, or reads alone.
        for (std::size_t i = 0; i < words.size(); ++i) out[i] = static_frequency_in(txn, store, words[i]);
        return out;
    }
    std::vector<std::uint32_t> order(words.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only the indexes are sorted, so each value can go back to its word's own slot. For the words
    // b, a, c the order becomes 1, 0, 2, and a is read first but lands in out[1].
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return words[a] < words[b]; });
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::uint32_t i = order[n];
        // Equal words are neighbours after the sort, so a repeat copies the slot just filled, even
        // an empty one, without a second search.
        if (n > 0 && words[order[n - 1]] == words[i]) {
            out[i] = out[order[n - 1]];
            continue;
        }
        auto entry = cursor->find(words[i]);
        if (!entry || !*entry) continue;
        if (auto d = decode_u32((*entry)->value)) out[i] = *d;
    }
    return out;
}

std::vector<std::optional<std::uint32_t>> table_word_frequencies(const lmdb::Txn& txn, const DictStorage& store,
                                                                 const PreheatCache* preheated,
                                                                 std::span<const std::string_view> words) {
    if (!preheated) return static_frequencies_in(txn, store, words);
    std::vector<std::optional<std::uint32_t>> out(words.size());
    // `misses` and `missing` grow together: read[m] is the answer for missing[m] and belongs in
    // out[misses[m]]. With words 0 and 2 cached out of four, misses is 1, 3.
    std::vector<std::size_t> misses;
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (auto cached = preheated->preheated_static_frequency(words[i])) {
            out[i] = cached;
        } else {
            misses.push_back(i);
            missing.push_back(words[i]);
        }
    }
    const auto read = static_frequencies_in(txn, store, missing);
    for (std::size_t m = 0; m < misses.size(); ++m) out[misses[m]] = read[m];
    return out;
}

std::optional<std::uint32_t> static_frequency_warm(const lmdb::Txn& txn, const DictStorage& store,
                                                   const PreheatCache& cache, std::string_view word) {
    if (auto cached = cache.preheated_static_frequency(word)) return cached;
    return static_frequency_in(txn, store, word);
}

bool is_one_char(std::string_view text) {
    if (text.empty()) return false;
    std::size_t len = 0;
    utf8::decode_at(text, 0, &len);
    // `len` is the byte length of the first character, so equality means nothing follows it. Empty
    // text has returned before the decode.
    return len == text.size();
}

std::vector<std::string_view> nonempty_words(std::string_view value) {
    std::vector<std::string_view> out;
    for (std::string_view w : split_word_list(value))
        if (!w.empty()) out.push_back(w);
    return out;
}

std::uint32_t reading_count_or_scaled(std::string_view reading, std::string_view word, std::uint32_t frequency) {
    if (!is_one_char(word)) return frequency;
    std::size_t len = 0;
    const char32_t ch = utf8::decode_at(word, 0, &len);
    auto listed = chars_of_reading_freq(reading);
    if (listed.empty()) return frequency;
    for (const auto& [c, count] : listed)
        if (c == ch) return count;
    // Integer division: 2500 becomes 2, while 999 would become 0 and is raised to 1.
    return std::max<std::uint32_t>(frequency / 1000, 1);
}

std::uint32_t ReadingCounts::count_or_scaled(std::string_view reading, std::string_view word,
                                             std::uint32_t frequency) {
    if (!is_one_char(word)) return frequency;
    // The map compares without building a string, so one is made only when a reading is first met.
    // An unknown reading is kept too, with an empty list, and is not asked for again.
    auto it = by_reading_.find(reading);
    if (it == by_reading_.end()) {
        const auto listed = chars_of_reading_freq(reading);
        Counts counts(listed.begin(), listed.end());
        // The sort must be stable: lower_bound stops at the first entry of a repeated character,
        // which is then the first listed, as the linear scan of reading_count_or_scaled picks it.
        std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        it = by_reading_.emplace(std::string(reading), std::move(counts)).first;
    }
    const Counts& counts = it->second;
    if (counts.empty()) return frequency;
    std::size_t len = 0;
    const char32_t ch = utf8::decode_at(word, 0, &len);
    auto found = std::lower_bound(counts.begin(), counts.end(), ch, [](const auto& a, char32_t c) { return a.first < c; });
    if (found != counts.end() && found->first == ch) return found->second;
    return std::max<std::uint32_t>(frequency / 1000, 1);
}

}  // namespace zelm::lookup_detail
