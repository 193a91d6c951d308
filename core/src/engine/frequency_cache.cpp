#include "engine/frequency_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dict/preheat_cache.h"
#include "platform/clock.h"

namespace zelm {

FrequencyCache::FrequencyCache() : preheat_(preheat_cache()) {}

FrequencyCache::FrequencyCache(std::shared_ptr<PreheatCache> preheat) : preheat_(std::move(preheat)) {}

void FrequencyCache::load(std::vector<UserFrequencyEntry> records) {
    for (auto& r : records) {
        auto [words, fresh_code] = codes_.try_emplace(std::move(r.code));
        auto [it, fresh] = words->second.try_emplace(std::move(r.word));
        it->second.entry = FrequencyEntry{r.use_count, r.last_used};
        if (fresh) ++size_;
    }
}

std::optional<FrequencyEntry> FrequencyCache::find(std::string_view code, std::string_view word) const {
    auto c = codes_.find(code);
    if (c == codes_.end()) return std::nullopt;
    auto w = c->second.find(word);
    if (w == c->second.end()) return std::nullopt;
    return w->second.entry;
}

bool FrequencyCache::is_dirty(std::string_view code, std::string_view word) const {
    auto c = codes_.find(code);
    if (c == codes_.end()) return false;
    auto w = c->second.find(word);
    return w != c->second.end() && w->second.dirty;
}

void FrequencyCache::put(std::string_view code, std::string_view word, FrequencyEntry entry, Mark mark) {
    auto c = codes_.find(code);
    if (c == codes_.end()) c = codes_.emplace(std::string(code), Words{}).first;
    auto w = c->second.find(word);
    if (w == c->second.end()) {
        w = c->second.emplace(std::string(word), Slot{}).first;
        ++size_;
    }
    Slot& s = w->second;
    s.entry = entry;
    if (mark == Mark::Set && !s.dirty) {
        s.dirty = true;
        ++dirty_count_;
        dirty_keys_.emplace_back(code, word);
    } else if (mark == Mark::Clear && s.dirty) {
        s.dirty = false;
        --dirty_count_;
    }
    publish(code, word, entry.count);
}

bool FrequencyCache::erase(std::string_view code, std::string_view word) {
    auto c = codes_.find(code);
    if (c == codes_.end()) return false;
    auto w = c->second.find(word);
    if (w == c->second.end()) return false;
    if (w->second.dirty) --dirty_count_;
    c->second.erase(w);
    if (c->second.empty()) codes_.erase(c);
    --size_;
    publish(code, word, 0);
    return true;
}

std::vector<FrequencyBatchItem> FrequencyCache::take_dirty() {
    std::vector<FrequencyBatchItem> items;
    items.reserve(dirty_count_);
    for (auto& [code, word] : dirty_keys_) {
        auto c = codes_.find(code);
        if (c == codes_.end()) continue;
        auto w = c->second.find(word);
        // Removed since it was marked, or listed twice: its mark says whether it is due.
        if (w == c->second.end() || !w->second.dirty) continue;
        w->second.dirty = false;
        items.push_back(FrequencyBatchItem{std::move(code), std::move(word), w->second.entry.count,
                                           w->second.entry.last_used, 0});
    }
    dirty_keys_.clear();
    dirty_count_ = 0;
    return items;
}

void FrequencyCache::publish(std::string_view code, std::string_view word, std::uint32_t count) const {
    if (preheat_) preheat_insert(preheat_->user_freq, code, word, count);
}

// ---- primitives ----

std::uint32_t cache_count(const FrequencyCache& cache, std::string_view code, std::string_view word) {
    auto e = cache.find(code, word);
    return e ? e->count : 0;
}

std::optional<FrequencyEntry> cache_entry(const FrequencyCache& cache, std::string_view code, std::string_view word) {
    return cache.find(code, word);
}

void cache_set_count(FrequencyCache& cache, std::string_view code, std::string_view word, std::uint32_t count) {
    auto e = cache.find(code, word);
    const std::uint64_t last_used = e ? e->last_used : platform::unix_now_secs();
    cache.put(code, word, FrequencyEntry{count, last_used}, FrequencyCache::Mark::Set);
}

void cache_set(FrequencyCache& cache, std::string_view code, std::string_view word, std::uint32_t count) {
    cache.put(code, word, FrequencyEntry{count, platform::unix_now_secs()}, FrequencyCache::Mark::Set);
}

void cache_record_use(FrequencyCache& cache, std::string_view code, std::string_view word) {
    const std::uint32_t count = cache_count(cache, code, word);
    // A count at the top stays there: wrapping to 0 would make the most used word the least.
    const std::uint32_t raised = count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
    cache.put(code, word, FrequencyEntry{raised, platform::unix_now_secs()}, FrequencyCache::Mark::Set);
}

void cache_remove(FrequencyCache& cache, std::string_view code, std::string_view word,
                  std::optional<FrequencyEntry> value) {
    if (value) {
        cache.put(code, word, *value, FrequencyCache::Mark::Clear);
    } else {
        cache.erase(code, word);
    }
}

void cache_merge(FrequencyCache& cache, std::span<const UserFrequencyEntry> records) {
    for (const auto& r : records) {
        FrequencyEntry merged = cache.find(r.code, r.word).value_or(FrequencyEntry{});
        merged.count = std::max(merged.count, r.use_count);
        merged.last_used = std::max(merged.last_used, r.last_used);
        cache.put(r.code, r.word, merged, FrequencyCache::Mark::Keep);
    }
}

std::uint32_t decayed_count(const FrequencyEntry& entry, const DecayConfig& decay, std::uint64_t now) {
    if (!decay.enabled) return entry.count;
    constexpr std::uint64_t DAY = 86400;
    const std::uint64_t age = now > entry.last_used ? now - entry.last_used : 0;
    const std::uint64_t period = std::max<std::uint64_t>(decay.period_days, 1) * DAY;
    if (age < period) return entry.count;
    const std::uint64_t periods = std::min<std::uint64_t>(age / period, 2147483647);
    const double keep = 1.0 - static_cast<double>(std::min<std::uint32_t>(decay.decay_percent, 100)) / 100.0;
    const double x = std::pow(keep, static_cast<double>(periods)) * static_cast<double>(entry.count);
    // 0.9 × 10 is 9.000000000000002 in binary: a value that close to a whole number is
    // that number; anything else is rounded down.
    const double nearest = std::round(x);
    double value = std::fabs(x - nearest) < 0.000001 ? nearest : std::floor(x);
    value = std::clamp(value, 0.0, 4294967295.0);
    const auto score = static_cast<std::uint32_t>(value);
    return score < decay.min_count ? 0 : score;
}

std::uint32_t decayed_score(const FrequencyCache& cache, std::string_view code, std::string_view word,
                            const DecayConfig& decay, std::uint64_t now) {
    auto e = cache.find(code, word);
    return e ? decayed_count(*e, decay, now) : 0;
}

}  // namespace zelm
