// Pairing characters with their frequencies, and the store that pairing reads when the
// preheat has not loaded the static frequencies yet (CHAR_FREQUENCY_STORE).
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "dict/frequency.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "pinyin/reading.h"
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

}  // namespace zelm
