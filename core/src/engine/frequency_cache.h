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

    // While a preheat run reads the store's counts into the preheat cache, what it reads
    // may be older than the cache: the entries changed since the last flush, and those a
    // flush hands over meanwhile. Watching notes the key of every entry published or
    // taken; publish_watched_and_dirty then puts the count of each of them, and of every
    // entry still dirty, into the preheat cache again, and ends the watch.
    void watch();
    void publish_watched_and_dirty();

    std::size_t size() const { return size_; }
    std::size_t dirty_size() const { return dirty_count_; }
    bool is_dirty(std::string_view code, std::string_view word) const;

    // The dirty entries as they stand, taken in one step that does not depend on how many
    // there are (the flush takes them under the engine lock, which key presses wait for);
    // the dirty set is empty afterwards. Turn them into items with `items_of`, without
    // any lock.
    class Taken {
    public:
        Taken() = default;
        // One item per entry still dirty when taken (deletion time 0: the caller fills it
        // in; raised_by_use when every change since the last take was a use), in the
        // order they were first marked.
        std::vector<FrequencyBatchItem> items() &&;

    private:
        friend class FrequencyCache;
        std::vector<FrequencyBatchItem> pending_;
        std::vector<bool> live_;
    };
    Taken take_dirty_set();
    // take_dirty_set().items() in one call.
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
    static constexpr std::uint32_t NOT_PENDING = 0xFFFFFFFF;
    struct Slot {
        std::string word;
        FrequencyEntry entry;
        // Index of the entry's item in pending_ while it is dirty; it counts only when
        // pending_gen is the cache's present generation (a take starts a new one, which
        // clears every mark at once).
        std::uint32_t pending = NOT_PENDING;
        std::uint64_t pending_gen = 0;
    };
    // code -> its words. A code has few words (the ones the user chose for that input),
    // so they sit in a small list: one allocation per code instead of one per entry, the
    // candidates of one row (all under the typed input) are scored from one place, and
    // the words of a code are found without a walk of every entry.
    using Words = std::vector<Slot>;
    static Slot* find_in(Words& words, std::string_view word);
    static const Slot* find_in(const Words& words, std::string_view word);

    void publish(std::string_view code, std::string_view word, std::uint32_t count) const;
    bool is_pending(const Slot& s) const { return s.pending != NOT_PENDING && s.pending_gen == generation_; }
    void unmark(Slot& s);

    std::unordered_map<std::string, Words, TextHash, std::equal_to<>> codes_;
    std::size_t size_ = 0;
    // One item per entry marked since the last take, kept equal to the entry while it stays
    // marked, so that a take only has to hand the list over; live_ is false for an entry
    // removed or cleared since it was marked.
    std::vector<FrequencyBatchItem> pending_;
    std::vector<bool> live_;
    std::uint64_t generation_ = 0;
    std::size_t dirty_count_ = 0;
    std::shared_ptr<PreheatCache> preheat_;
    // Noted while watching: (code, word) of every entry published or taken.
    mutable bool watching_ = false;
    mutable std::vector<std::pair<std::string, std::string>> watched_;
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
