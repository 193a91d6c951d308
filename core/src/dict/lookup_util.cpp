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

std::optional<std::uint32_t> static_frequency_warm(const lmdb::Txn& txn, const DictStorage& store,
                                                   const PreheatCache& cache, std::string_view word) {
    if (auto cached = cache.preheated_static_frequency(word)) return cached;
    return static_frequency_in(txn, store, word);
}

bool is_one_char(std::string_view text) {
    if (text.empty()) return false;
    std::size_t len = 0;
    utf8::decode_at(text, 0, &len);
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
    return std::max<std::uint32_t>(frequency / 1000, 1);
}

std::uint32_t ReadingCounts::count_or_scaled(std::string_view reading, std::string_view word,
                                             std::uint32_t frequency) {
    if (!is_one_char(word)) return frequency;
    auto it = by_reading_.find(reading);
    if (it == by_reading_.end()) {
        const auto listed = chars_of_reading_freq(reading);
        Counts counts(listed.begin(), listed.end());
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
