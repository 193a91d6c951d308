#pragma once
// FrequencyCache: the user's learned counts in memory, per (code, word), with the time of
// the last use and the set of entries changed since the last flush. Ranking scores every
// candidate of every key press from it without touching the store; the learn writer makes
// the store's copy follow in batches.
//
// The cache has no lock of its own: the engine keeps it behind its frequency-cache mutex
// and the primitives below assume the caller holds it. Every primitive that changes an
// entry also puts the new count (0 for a removed entry) into the preheat cache's user
// counts, which the store's lookups read before the store, so a lookup never shows a count
// older than the one ranking uses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/engine_config.h"
#include "dict/usage.h"

namespace zelm {

struct PreheatCache;

struct FrequencyEntry {
    std::uint32_t count = 0;
    std::uint64_t last_used = 0;  // seconds since 1970-01-01 UTC

    bool operator==(const FrequencyEntry&) const = default;
};

// Hashing that lets a std::string-keyed map be searched with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class FrequencyCache {
public:
    // Writes go to the process's preheat cache.
    FrequencyCache();
    // Writes go to `preheat` (none: nowhere).
    explicit FrequencyCache(std::shared_ptr<PreheatCache> preheat);

    // Fills an empty cache from the store's records (later duplicates of a pair replace
    // earlier ones); nothing becomes dirty and the preheat cache is left alone.
    void load(std::vector<UserFrequencyEntry> records);

    // Set: changed (dirty). Use: raised by a use (dirty; the flush lets the store keep a
    // larger count it holds, unless another change of the entry is also waiting). Clear:
    // nothing left to write. Keep: the mark stays as it is.
    enum class Mark { Set, Use, Clear, Keep };

    std::optional<FrequencyEntry> find(std::string_view code, std::string_view word) const;
    // Sets the entry, inserting it when absent, and marks it as `mark` says (a new entry
    // has no mark to keep).
    void put(std::string_view code, std::string_view word, FrequencyEntry entry, Mark mark);
    // Removes the entry and its dirty mark; false when there was none.
    bool erase(std::string_view code, std::string_view word);

    // Puts the entry's count, 0 without an entry, into the preheat cache's user counts:
    // for a key whose count the store had and the cache never held.
    void publish_current(std::string_view code, std::string_view word) const;

    std::size_t size() const { return size_; }
    std::size_t dirty_size() const { return dirty_count_; }
    bool is_dirty(std::string_view code, std::string_view word) const;

    // One item per dirty entry (deletion time 0: the caller fills it in; raised_by_use when
    // every change since the last flush was a use), in no particular order; the dirty set
    // is empty afterwards.
    std::vector<FrequencyBatchItem> take_dirty();

    // Calls fn(word, entry) for every entry under `code`.
    template <class F>
    void for_each_word_of(std::string_view code, F&& fn) const {
        auto it = codes_.find(code);
        if (it == codes_.end()) return;
        for (const auto& w : it->second) fn(std::string_view(w.word), w.entry);
    }
    // Calls fn(code, word, entry) for every entry.
    template <class F>
    void for_each(F&& fn) const {
        for (const auto& [code, words] : codes_) {
            for (const auto& w : words) fn(std::string_view(code), std::string_view(w.word), w.entry);
        }
    }

private:
    struct Slot {
        std::string word;
        FrequencyEntry entry;
        bool dirty = false;
        bool raised_only = false;  // dirty through uses alone
    };
    // code -> its words. A code has few words (the ones the user chose for that input),
    // so they sit in a small list: one allocation per code instead of one per entry, the
    // candidates of one row (all under the typed input) are scored from one place, and
    // the words of a code are found without a walk of every entry.
    using Words = std::vector<Slot>;
    static Slot* find_in(Words& words, std::string_view word);
    static const Slot* find_in(const Words& words, std::string_view word);

    void publish(std::string_view code, std::string_view word, std::uint32_t count) const;

    std::unordered_map<std::string, Words, TextHash, std::equal_to<>> codes_;
    std::size_t size_ = 0;
    // Keys marked dirty since the last take_dirty, each pushed when its mark was set; a
    // key may be listed again after a removal, its mark decides.
    std::vector<std::pair<std::string, std::string>> dirty_keys_;
    std::size_t dirty_count_ = 0;
    std::shared_ptr<PreheatCache> preheat_;
};

// ---- primitives on a held cache ("now" is the system clock in whole seconds) ----

// The entry's count; 0 without one.
std::uint32_t cache_count(const FrequencyCache& cache, std::string_view code, std::string_view word);
std::optional<FrequencyEntry> cache_entry(const FrequencyCache& cache, std::string_view code, std::string_view word);
// Sets the count; an existing entry keeps its time, a new one gets now. Dirty.
void cache_set_count(FrequencyCache& cache, std::string_view code, std::string_view word, std::uint32_t count);
// Sets the count and the time to now. Dirty.
void cache_set(FrequencyCache& cache, std::string_view code, std::string_view word, std::uint32_t count);
// One more use now (the count stops at 4294967295). Dirty, as raised by a use.
void cache_record_use(FrequencyCache& cache, std::string_view code, std::string_view word);
// Clears the dirty mark; with a value stores it as the entry, without one removes the entry.
void cache_remove(FrequencyCache& cache, std::string_view code, std::string_view word,
                  std::optional<FrequencyEntry> value);
// Per record the larger count and the later time; the dirty set is not touched (the
// records come from the store or the sync server, which already hold them).
void cache_merge(FrequencyCache& cache, std::span<const UserFrequencyEntry> records);

// The count as time has worn it down: with decay on, every whole period since the last use
// takes decay_percent off; a value below min_count is 0. 0 without an entry.
std::uint32_t decayed_score(const FrequencyCache& cache, std::string_view code, std::string_view word,
                            const DecayConfig& decay, std::uint64_t now);
// The same for one entry.
std::uint32_t decayed_count(const FrequencyEntry& entry, const DecayConfig& decay, std::uint64_t now);

}  // namespace zelm
