#include "dict/preheat_cache.h"

#include <algorithm>
#include <array>

namespace zelm {

bool PreheatCache::try_start_run() {
    if (!enabled.load()) return false;
    bool expected = false;
    if (!is_preheating.compare_exchange_strong(expected, true)) return false;
    cancel_requested.store(false);
    return true;
}

void PreheatCache::finish_run() { is_preheating.store(false); }

void PreheatCache::publish_stage(std::uint32_t reached) {
    std::uint32_t current = stage.load();
    while (current < reached && !stage.compare_exchange_weak(current, reached)) {
    }
    static_freq_version.fetch_add(1);
}

std::optional<std::uint32_t> PreheatCache::preheated_static_frequency(std::string_view word) const {
    if (stage.load() < PREHEAT_STAGE_STATIC_FREQ) return std::nullopt;
    std::uint32_t value = 0;
    if (static_freq.find(word, value)) return value;
    return std::nullopt;
}

namespace {

// The stand-in that readers get before the real cache is made holds nothing.
constexpr std::size_t PREHEAT_EMPTY_SIZE = 4;

std::atomic<bool>& cache_made() {
    static std::atomic<bool> made{false};
    return made;
}

}  // namespace

std::shared_ptr<PreheatCache> preheat_cache() {
    // A function-local static: its one-time construction makes concurrent first callers
    // wait, and it lives until the process ends.
    static const std::shared_ptr<PreheatCache> cache = [] {
        auto made = std::make_shared<PreheatCache>();
        cache_made().store(true);
        return made;
    }();
    return cache;
}

std::shared_ptr<const PreheatCache> preheat_cache_to_read() {
    if (cache_made().load()) return preheat_cache();
    // Never written, so it never grows: a reader finds nothing in it, as in a new cache.
    // A reader that comes while the real one is being made reads this one: the real one
    // is empty then too.
    static const std::shared_ptr<const PreheatCache> empty = std::make_shared<const PreheatCache>(PREHEAT_EMPTY_SIZE);
    return empty;
}

std::string preheat_key(std::string_view code, std::string_view word) {
    std::string key;
    key.reserve(code.size() + 1 + word.size());
    key.append(code);
    key.push_back(':');
    key.append(word);
    return key;
}

PreheatUseCounts::PreheatUseCounts() : codes_(new std::atomic<std::uint64_t>[CODE_BITS / 64]()) {}

// The cache that is never written notes no code: its counts are all "maybe", and a new
// process that reads it before its first answer does not clear a 128 KB note first.
PreheatUseCounts::PreheatUseCounts(std::size_t map_size) : map_(map_size) {}

void PreheatUseCounts::note_code(std::string_view key) {
    if (codes_) {
        const std::size_t bit = code_bit(key);
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        // Set before the count goes in: whoever finds the bit clear looked before the count
        // was there.
        if ((codes_[bit / 64].load() & mask) == 0) codes_[bit / 64].fetch_or(mask);
    }
    const std::size_t colon = key.find(':');
    if (colon == std::string_view::npos || colon > SHORT_CODE_BYTES) return;
    const std::string_view code = key.substr(0, colon);
    const std::string_view word = key.substr(colon + 1);
    {
        std::shared_lock lock(short_codes_mutex_);
        if (auto it = short_codes_.find(code); it != short_codes_.end()) {
            if (std::find(it->second.begin(), it->second.end(), word) != it->second.end()) return;
        }
    }
    std::unique_lock lock(short_codes_mutex_);
    auto it = short_codes_.find(code);
    if (it == short_codes_.end()) it = short_codes_.emplace(std::string(code), std::vector<std::string>{}).first;
    if (std::find(it->second.begin(), it->second.end(), word) == it->second.end()) it->second.emplace_back(word);
}

std::optional<std::vector<std::string>> PreheatUseCounts::words_under(std::string_view code) const {
    if (code.size() > SHORT_CODE_BYTES || code.find(':') != std::string_view::npos) return std::nullopt;
    std::shared_lock lock(short_codes_mutex_);
    auto it = short_codes_.find(code);
    if (it == short_codes_.end()) return std::vector<std::string>{};
    return it->second;
}

void PreheatUseCounts::clear() {
    map_.clear();
    // After the counts: a reader between the two finds noted words without counts, which
    // is what the note promises.
    std::unique_lock lock(short_codes_mutex_);
    short_codes_.clear();
}

std::size_t PreheatUseCounts::code_bit(std::string_view key) {
    return PreheatTextHash{}(key.substr(0, key.find(':'))) & (CODE_BITS - 1);
}

std::optional<std::uint32_t> PreheatUseCounts::count_of(std::string_view key) const {
    const std::size_t bit = code_bit(key);
    if (codes_ && ((codes_[bit / 64].load() >> (bit % 64)) & 1) == 0) return std::nullopt;
    std::uint32_t value = 0;
    if (map_.find(key, value)) return value;
    return std::nullopt;
}

void PreheatUseCounts::insert_or_assign(std::string key, std::uint32_t count) {
    note_code(key);
    map_.insert_or_assign(std::move(key), count);
}

bool PreheatUseCounts::insert(std::string key, std::uint32_t count) {
    note_code(key);
    return map_.insert(std::move(key), count);
}

std::optional<std::uint32_t> preheat_lookup(const PreheatUseCounts& counts, std::string_view code,
                                            std::string_view word) {
    // A key press asks for the counts of some hundred words: their keys are put together
    // on the stack rather than allocated one by one.
    constexpr std::size_t ON_STACK = 128;
    const std::size_t size = code.size() + 1 + word.size();
    if (size > ON_STACK) return counts.count_of(preheat_key(code, word));
    std::array<char, ON_STACK> key;
    std::copy(code.begin(), code.end(), key.begin());
    key[code.size()] = ':';
    std::copy(word.begin(), word.end(), key.begin() + static_cast<std::ptrdiff_t>(code.size() + 1));
    return counts.count_of(std::string_view(key.data(), size));
}

void preheat_insert(PreheatUseCounts& counts, std::string_view code, std::string_view word, std::uint32_t count) {
    counts.insert_or_assign(preheat_key(code, word), count);
}

void reset_preheat_cache(PreheatCache& cache) {
    cache.user_freq.clear();
    cache.static_freq.clear();
    cache.wubi_hot.clear();
    cache.stage.store(PREHEAT_STAGE_NONE);
    cache.static_freq_version.fetch_add(1);
}

}  // namespace zelm
