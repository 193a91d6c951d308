#pragma once
// The process-wide preheat cache: in-memory copies of the user's use counts, the static
// word frequencies and the Wubi words of short codes, so that the lookups run on every key
// press can answer without opening a store transaction. An entry found here wins over the
// store; anything missing is read from the store.
//
// The preheat run (owned by the candidate engine) fills the maps in three stages and
// raises `stage` only after the map of that stage is complete, so a reader that sees
// stage N may trust the maps of stages 1..N to be whole.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libcuckoo/cuckoohash_map.hh>

#include "platform/memory.h"

namespace zelm {

// Hashes a text the way std::hash<std::string> does, whether it is held as a string or
// viewed, so the maps are asked with a view and no copy of the key is made per lookup.
struct PreheatTextHash {
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The maps are made whole at their full size (tens of megabytes with their lock tables) on
// the way to the first answer: their blocks come from the system, in large pages where it
// has them.
template <class Key, class T>
using PreheatMapAllocator = platform::LargeBlockAllocator<std::pair<const Key, T>>;

// Text to count; many threads read and write at once, each bucket locked on its own.
using PreheatCountMap = libcuckoo::cuckoohash_map<std::string, std::uint32_t, PreheatTextHash, std::equal_to<>,
                                                  PreheatMapAllocator<std::string, std::uint32_t>>;

// The use counts, "code:word" -> count, with a note of the codes that ever had one. A key
// press asks for the counts of a hundred words under codes that mostly have none (the
// prefixes of what is typed): a code never noted answers at once, without a search of the
// map's buckets. The note is a bit per hash of the code, set before the count goes in and
// never cleared, so it can only say "maybe" where "no" would do.
class PreheatUseCounts {
public:
    PreheatUseCounts();
    explicit PreheatUseCounts(std::size_t map_size);

    // The count under the key, or none; `key` is the code, ":" and the word.
    bool find(std::string_view key, std::uint32_t& value) const { return map_.find(key, value); }
    // The same, and none at once when the key's code never had a count.
    std::optional<std::uint32_t> count_of(std::string_view key) const;
    // The words of every key ever put in under `code`, when the code is short enough to be
    // noted word by word (see SHORT_CODE_BYTES); none otherwise. The words of keys that
    // count_of can find are among them.
    std::optional<std::vector<std::string>> words_under(std::string_view code) const;
    void insert_or_assign(std::string key, std::uint32_t count);
    bool insert(std::string key, std::uint32_t count);
    void clear();
    std::size_t size() const { return map_.size(); }
    std::size_t capacity() const { return map_.capacity(); }
    void reserve(std::size_t n) { map_.reserve(n); }
    auto lock_table() { return map_.lock_table(); }

    // Codes up to this many bytes have their words noted: the reading grid reads typed
    // letters as initials in spans of up to six, and asks which words have a count under
    // such a span without asking for each of the thousands of words it lists.
    static constexpr std::size_t SHORT_CODE_BYTES = 6;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    static constexpr std::size_t CODE_BITS = std::size_t{1} << 20;
    // The bit of the key's code: its part before the first ":".
    static std::size_t code_bit(std::string_view key);
    // Notes the key's code, and its word when the code is short; before the count goes in.
    void note_code(std::string_view key);

    PreheatCountMap map_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> codes_;
    mutable std::shared_mutex short_codes_mutex_;
    std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> short_codes_;
};

struct HotWord {
    std::string word;
    std::string code;
    std::uint32_t frequency = 0;

    bool operator==(const HotWord&) const = default;
};

struct HotWordList {
    std::string code;
    std::vector<HotWord> words;

    bool operator==(const HotWordList&) const = default;
};

using PreheatHotWordMap =
    libcuckoo::cuckoohash_map<std::string, std::vector<HotWord>, std::hash<std::string>, std::equal_to<std::string>,
                              PreheatMapAllocator<std::string, std::vector<HotWord>>>;

// How far a preheat run has come.
enum : std::uint32_t {
    PREHEAT_STAGE_NONE = 0,
    PREHEAT_STAGE_USER_FREQ = 1,    // user_freq complete
    PREHEAT_STAGE_STATIC_FREQ = 2,  // static_freq complete too
    PREHEAT_STAGE_WUBI_HOT = 3,     // wubi_hot complete too
};

struct PreheatCache {
    // The maps at the library's default size, whose lock table never has to grow (a growing
    // one races with readers of the same map).
    PreheatCache() = default;
    // Maps made for `map_size` entries, without the note of codes: only for a cache that is
    // never written.
    explicit PreheatCache(std::size_t map_size) : user_freq(map_size), static_freq(map_size), wubi_hot(map_size) {}

    PreheatUseCounts user_freq;   // "code:word" -> use count
    PreheatCountMap static_freq;  // word -> static frequency
    PreheatHotWordMap wubi_hot;   // Wubi code -> its words, most frequent first
    std::atomic<std::uint32_t> stage{PREHEAT_STAGE_NONE};
    // Raised after every change of static_freq is complete (a stage published, the cache
    // emptied, new static frequencies put in): an answer worked out from the static
    // frequencies is kept under the value it saw, so one made before such a change is not
    // taken for one after it.
    std::atomic<std::uint64_t> static_freq_version{0};
    std::atomic<bool> enabled{true};
    std::atomic<bool> is_preheating{false};
    std::atomic<bool> cancel_requested{false};

    // Claims the one running preheat: succeeds only while `enabled` is true and no run is
    // in progress, and then clears `cancel_requested`. The caller must call finish_run()
    // when its run ends, whether it finished or stopped.
    bool try_start_run();
    void finish_run();

    // Called by the run between its stages.
    bool should_stop() const { return cancel_requested.load(); }

    // Raises `stage` to `reached`; call only after that stage's map is complete. Never
    // lowers it (only reset_preheat_cache does).
    void publish_stage(std::uint32_t reached);

    // The static frequency of a word when the run has loaded the static frequencies
    // (stage 2 or more); none otherwise or when the cache lacks the word.
    std::optional<std::uint32_t> preheated_static_frequency(std::string_view word) const;
};

// The process's cache, created empty on first use (callers arriving during its creation
// wait for it).
std::shared_ptr<PreheatCache> preheat_cache();

// The cache for a caller that only reads it: the process's cache once something has made
// it, and until then one that stays empty. A process that never preheats nor learns then
// never makes the real one, whose maps are made at their full size (tens of megabytes and
// milliseconds before its first answer).
std::shared_ptr<const PreheatCache> preheat_cache_to_read();

// The key under which `user_freq` keeps a use count: the code, ":" and the word.
std::string preheat_key(std::string_view code, std::string_view word);

std::optional<std::uint32_t> preheat_lookup(const PreheatUseCounts& counts, std::string_view code,
                                            std::string_view word);
void preheat_insert(PreheatUseCounts& counts, std::string_view code, std::string_view word, std::uint32_t count);

// Empties user_freq, static_freq and wubi_hot, in this order, then sets stage to 0.
// `enabled` keeps its value.
void reset_preheat_cache(PreheatCache& cache);

}  // namespace zelm
