// Pairing characters with their frequencies, the characters of a reading ranked by them,
// and the store that pairing reads when the preheat has not loaded the static frequencies
// yet (CHAR_FREQUENCY_STORE).
#include "dict/reading_frequency.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "dict/frequency.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Held weakly: the store belongs to the engine that set it. A strong hold here would keep
// the environment open after that engine is gone, and a later open of the same folder in
// this process (a new engine, the shipped-store upgrade) would be handed the old one.
struct CharFrequencyStore {
    std::shared_mutex mutex;
    std::weak_ptr<DictStorage> store;
};

CharFrequencyStore& char_frequency_store() {
    static CharFrequencyStore holder;
    return holder;
}

std::vector<FrequencyPair> pair_from_cache(const PreheatCache& cache, std::span<const char32_t> chars) {
    std::vector<FrequencyPair> out;
    out.reserve(chars.size());
    for (char32_t ch : chars) {
        std::uint32_t freq = 1;
        cache.static_freq.find(utf8::encode(ch), freq);
        out.emplace_back(ch, freq);
    }
    return out;
}

constexpr std::size_t PREFIX_CHARS_PER_READING = 5;

void sort_by_count(std::vector<FrequencyPair>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const FrequencyPair& a, const FrequencyPair& b) { return a.second > b.second; });
}

// The order in which the prefix lookup visits readings: the readings whose best
// character is most common first, so that "zh" reaches zhong and zhe before zha and
// zhai; equal ones in byte order. Fixed for the life of the process.
const std::vector<std::string>& readings_by_weight() {
    static const std::vector<std::string> order = [] {
        std::vector<std::pair<std::string, std::uint32_t>> weighted;
        for (const auto& [reading, chars] : reading_chars_table().with_prefix("")) {
            auto pairs = reading_frequencies_table().chars_of_reading(normalize_reading(reading));
            weighted.emplace_back(std::string(reading), pairs.empty() ? 0 : pairs.front().second);
        }
        std::stable_sort(weighted.begin(), weighted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::string> out;
        out.reserve(weighted.size());
        for (auto& [reading, weight] : weighted) out.push_back(std::move(reading));
        return out;
    }();
    return order;
}

}  // namespace

void set_char_frequency_store(std::shared_ptr<DictStorage> store) {
    auto& holder = char_frequency_store();
    std::unique_lock lock(holder.mutex);
    holder.store = std::move(store);
}

std::vector<FrequencyPair> pair_chars_with_frequency(std::span<const char32_t> chars) {
    std::shared_ptr<const PreheatCache> cache = preheat_cache_to_read();
    if (cache->stage.load() >= PREHEAT_STAGE_STATIC_FREQ) return pair_from_cache(*cache, chars);
    std::shared_ptr<DictStorage> store;
    {
        auto& holder = char_frequency_store();
        std::shared_lock lock(holder.mutex);
        store = holder.store.lock();
    }
    if (store) return char_frequencies(*store, chars);  // one read transaction
    return pair_from_cache(*cache, chars);
}

std::vector<FrequencyPair> top_chars_for_reading(std::string_view reading, std::size_t n) {
    if (n == 0) return {};
    const auto chars = reading_chars_table().find(reading);
    if (chars.empty()) return {};
    auto pairs = pair_chars_with_frequency(chars);
    sort_by_count(pairs);
    if (pairs.size() > n) pairs.resize(n);
    return pairs;
}

std::vector<PrefixItem> top_chars_for_reading_prefix(std::string_view prefix, std::size_t limit) {
    std::vector<PrefixItem> out;
    if (limit == 0) return out;
    const ReadingChars& table = reading_chars_table();
    for (const std::string& reading : readings_by_weight()) {
        if (out.size() >= limit) break;
        if (!reading.starts_with(prefix)) continue;
        auto pairs = pair_chars_with_frequency(table.find(reading));
        sort_by_count(pairs);
        for (std::size_t i = 0; i < pairs.size() && i < PREFIX_CHARS_PER_READING && out.size() < limit; ++i)
            out.push_back(PrefixItem{reading, pairs[i].first, pairs[i].second});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PrefixItem& a, const PrefixItem& b) { return a.frequency > b.frequency; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace zelm
