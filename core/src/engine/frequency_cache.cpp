/*
 * Keeps learned counts by code and word, lists the entries changed since the last take, and turns
 * a count and its age into a ranking score. After load, entries change through put and erase,
 * which update the slot, its dirty item and the preheat cache together. A dirty slot holds an
 * index into pending_, and live_ runs parallel to that list. A take swaps both lists out and
 * raises the generation, so the indexes left in the slots stop counting without a visit to them.
 * The free functions read through find and write through put or erase.
 */
#include "engine/frequency_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dict/preheat_cache.h"
#include "platform/clock.h"

namespace zelm {

FrequencyCache::FrequencyCache() : preheat_(preheat_cache()) {}

FrequencyCache::FrequencyCache(std::shared_ptr<PreheatCache> preheat) : preheat_(std::move(preheat)) {}

FrequencyCache::Slot* FrequencyCache::find_in(Words& words, std::string_view word) {
    for (auto& w : words) {
        if (w.word == word) return &w;
    }
    return nullptr;
}

const FrequencyCache::Slot* FrequencyCache::find_in(const Words& words, std::string_view word) {
    for (const auto& w : words) {
        if (w.word == word) return &w;
    }
    return nullptr;
}

void FrequencyCache::load(std::vector<UserFrequencyEntry> records) {
    codes_.reserve(codes_.size() + records.size());
    for (auto& r : records) {
        Words& words = codes_.try_emplace(std::move(r.code)).first->second;
        if (Slot* s = find_in(words, r.word)) {
            s->entry = FrequencyEntry{r.use_count, r.last_used};
            continue;
        }
        words.push_back(Slot{std::move(r.word), FrequencyEntry{r.use_count, r.last_used}});
        ++size_;
    }
}

std::optional<FrequencyEntry> FrequencyCache::find(std::string_view code, std::string_view word) const {
    auto c = codes_.find(code);
    if (c == codes_.end()) return std::nullopt;
    const Slot* s = find_in(c->second, word);
    if (s == nullptr) return std::nullopt;
    return s->entry;
}

bool FrequencyCache::is_dirty(std::string_view code, std::string_view word) const {
    auto c = codes_.find(code);
    if (c == codes_.end()) return false;
    const Slot* s = find_in(c->second, word);
    return s != nullptr && is_pending(*s);
}

void FrequencyCache::unmark(Slot& s) {
    // A mark from an earlier generation counts as none: its index belongs to a list already handed
    // over, and using it here could clear another entry's flag or run past the end of live_.
    if (!is_pending(s)) return;
    // The item stays in pending_ and is only flagged dead, since taking it out would shift the
    // indexes other slots hold.
    live_[s.pending] = false;
    s.pending = NOT_PENDING;
    --dirty_count_;
}

void FrequencyCache::put(std::string_view code, std::string_view word, FrequencyEntry entry, Mark mark) {
    auto c = codes_.find(code);
    if (c == codes_.end()) c = codes_.emplace(std::string(code), Words{}).first;
    Slot* s = find_in(c->second, word);
    if (s == nullptr) {
        s = &c->second.emplace_back(Slot{std::string(word), FrequencyEntry{}});
        ++size_;
    }
    s->entry = entry;
    if (mark == Mark::Clear) {
        unmark(*s);
    } else if (is_pending(*s)) {
        // Marked already: its item follows the entry; a change other than a use stays.
        FrequencyBatchItem& item = pending_[s->pending];
        // Keep comes through here too: when a merge raises a dirty entry from 5 to 9, the waiting
        // item becomes 9 as well, so the flush is not handed the old 5.
        item.use_count = entry.count;
        item.last_used = entry.last_used;
        // This goes one way: a Use after a Set leaves the flag false for as long as the entry
        // stays marked.
        if (mark == Mark::Set) item.raised_by_use = false;
    } else if (mark != Mark::Keep) {
        // The index is read before the push, so it is the position the new item gets; live_ must
        // grow along with pending_ to keep the two parallel.
        s->pending = static_cast<std::uint32_t>(pending_.size());
        s->pending_gen = generation_;
        pending_.push_back(FrequencyBatchItem{std::string(code), std::string(word), entry.count, entry.last_used, 0,
                                              mark == Mark::Use});
        live_.push_back(true);
        ++dirty_count_;
    }
    publish(code, word, entry.count);
}

bool FrequencyCache::erase(std::string_view code, std::string_view word) {
    auto c = codes_.find(code);
    if (c == codes_.end()) return false;
    Slot* s = find_in(c->second, word);
    if (s == nullptr) return false;
    // First, while `code` and `word` may still point into the entry.
    publish(code, word, 0);
    // The mark must go before the slot is overwritten or popped, because the slot holds the only
    // index to its item; a live item left behind would hand a removed entry to the flush.
    unmark(*s);
    // Order within a code means nothing: the last slot takes the removed one's place.
    if (s != &c->second.back()) *s = std::move(c->second.back());
    c->second.pop_back();
    if (c->second.empty()) codes_.erase(c);
    --size_;
    return true;
}

FrequencyCache::Taken FrequencyCache::take_dirty_set() {
    // Taken items leave pending_, where publish_watched_and_dirty would have found them, so their
    // keys are noted first.
    if (watching_) {
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            if (live_[i]) watched_.emplace_back(pending_[i].code, pending_[i].word);
        }
    }
    Taken taken;
    taken.pending_.swap(pending_);
    taken.live_.swap(live_);
    // Every mark belonged to the generation just taken.
    ++generation_;
    dirty_count_ = 0;
    return taken;
}

std::vector<FrequencyBatchItem> FrequencyCache::Taken::items() && {
    std::vector<FrequencyBatchItem> items;
    // With no dead item the whole list is handed over by a swap; otherwise the live ones are moved
    // out in their order.
    if (std::find(live_.begin(), live_.end(), false) == live_.end()) {
        items.swap(pending_);
        return items;
    }
    items.reserve(pending_.size());
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (live_[i]) items.push_back(std::move(pending_[i]));
    }
    return items;
}

std::vector<FrequencyBatchItem> FrequencyCache::take_dirty() { return take_dirty_set().items(); }

void FrequencyCache::publish_current(std::string_view code, std::string_view word) const {
    auto e = find(code, word);
    publish(code, word, e ? e->count : 0);
}

void FrequencyCache::publish(std::string_view code, std::string_view word, std::uint32_t count) const {
    // A key may be noted several times. That is harmless, as the count is looked up afresh when
    // the keys are published again.
    if (watching_) watched_.emplace_back(code, word);
    if (preheat_) preheat_insert(preheat_->user_freq, code, word, count);
}

void FrequencyCache::watch() {
    watching_ = true;
    watched_.clear();
}

void FrequencyCache::publish_watched_and_dirty() {
    // The watch ends before the loop: publish_current goes through publish, which would otherwise
    // append to watched_ while it is being walked.
    watching_ = false;
    for (const auto& [code, word] : watched_) publish_current(code, word);
    watched_.clear();
    watched_.shrink_to_fit();
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (live_[i]) publish_current(pending_[i].code, pending_[i].word);
    }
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
    cache.put(code, word, FrequencyEntry{raised, platform::unix_now_secs()}, FrequencyCache::Mark::Use);
}

void cache_remove(FrequencyCache& cache, std::string_view code, std::string_view word,
                  std::optional<FrequencyEntry> value) {
    if (value) {
        cache.put(code, word, *value, FrequencyCache::Mark::Clear);
    } else {
        // For a pair the cache does not hold, erase returns early and publishes nothing, so the
        // preheat cache keeps what it had.
        cache.erase(code, word);
    }
}

void cache_merge(FrequencyCache& cache, std::span<const UserFrequencyEntry> records) {
    for (const auto& r : records) {
        // A missing pair starts from 0 and 0, so the record's values win. Count and time are
        // merged separately: 7 uses at time 100 and 3 uses at time 200 give 7 at 200.
        FrequencyEntry merged = cache.find(r.code, r.word).value_or(FrequencyEntry{});
        merged.count = std::max(merged.count, r.use_count);
        merged.last_used = std::max(merged.last_used, r.last_used);
        cache.put(r.code, r.word, merged, FrequencyCache::Mark::Keep);
    }
}

namespace {

// base^n. Ranking scores every candidate of every key press, and an entry is mostly a few
// periods old: squaring is several times faster than std::pow there and, checked over
// every percentage and up to 64 periods, gives the same scores after the rounding rule.
double power(double base, std::uint64_t n) {
    if (n > 64) return std::pow(base, static_cast<double>(n));
    double result = 1.0;
    // Each bit of n decides whether the present square is multiplied in: for n = 5, binary 101,
    // the result takes base and then base^4.
    while (n != 0) {
        if ((n & 1) != 0) result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

}  // namespace

std::uint32_t decayed_count(const FrequencyEntry& entry, const DecayConfig& decay, std::uint64_t now) {
    if (!decay.enabled) return entry.count;
    constexpr std::uint64_t DAY = 86400;
    // A last use later than now gives age 0; the unsigned subtraction would otherwise wrap to a
    // huge age and wear the count away.
    const std::uint64_t age = now > entry.last_used ? now - entry.last_used : 0;
    // A period of 0 days is taken as one day, which also keeps the division below from dividing by
    // zero.
    const std::uint64_t period = std::max<std::uint64_t>(decay.period_days, 1) * DAY;
    // Within the first period the count is returned whole, and min_count is not applied to it.
    if (age < period) return entry.count;
    const std::uint64_t periods = std::min<std::uint64_t>(age / period, 2147483647);
    // Capped at 100 percent, so the factor cannot turn negative. With 10 percent, 7-day periods
    // and a count of 10 last used 15 days ago, two periods have passed: 0.9 × 0.9 × 10 = 8.1,
    // which gives 8.
    const double keep = 1.0 - static_cast<double>(std::min<std::uint32_t>(decay.decay_percent, 100)) / 100.0;
    const double x = power(keep, periods) * static_cast<double>(entry.count);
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
