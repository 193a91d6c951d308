#pragma once
// The answers of the lookups that short codes make on nearly every key press and that cost
// the most (a Wubi code of one to three letters, one pinyin syllable, a short abbreviation):
// kept per store and handed out again for the same code and settings while the databases
// they were read from are as they were. Each answer keeps the notes of what its reads
// touched (lmdb::ReadNotes): the databases it scanned and the keys it read one by one. A
// commit that wrote none of that (the contexts, sentences and use counts of a committed
// word, the static frequency of a word the answer does not offer) leaves it standing; a
// commit that wrote some of it, or one the store's environment cannot account for (another
// process's, one whose writes it did not see), makes it stale (lmdb::Env::unchanged_since).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dict/lmdb.h"
#include "engine/candidate.h"
#include "input/prefix_match.h"

namespace zelm {

// Most answers kept at once. A full memo first lets go of the answers that a commit has
// made stale, then of the half least recently handed out, so a working set larger than
// the memo loses its oldest answers rather than all of them at once.
inline constexpr std::size_t LOOKUP_MEMO_MAX_ENTRIES = 128;

class LookupMemo {
public:
    template <class T>
    using List = std::shared_ptr<const std::vector<T>>;

    // The answer kept under `key` when it still holds at the store state `txn_id` of
    // `env`, or null.
    List<Candidate> candidates(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    List<PrefixMatch> prefix_matches(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    // Keeps an answer worked out by the reads `reads` of `env` at the store state
    // `txn_id` (taken before the reads began). An answer that read another environment
    // is not kept: this one cannot tell when that one changes.
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<Candidate> list);
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<PrefixMatch> list);
    void clear();

private:
    template <class T>
    struct Entry {
        // The newest store state the answer is known to hold at: moved on when it is
        // handed out at a later one.
        mutable std::uint64_t txn_id = 0;
        lmdb::ReadSet reads;
        List<T> list;
        mutable std::uint64_t used = 0;  // the memo's clock when last kept or handed out
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class T>
    using Map = std::unordered_map<std::string, Entry<T>, Hash, std::equal_to<>>;

    // Room for one more answer at store state `txn_id`.
    void make_room(const lmdb::Env& env, std::uint64_t txn_id);

    mutable std::mutex mutex_;
    mutable std::uint64_t clock_ = 0;
    Map<Candidate> candidates_;
    Map<PrefixMatch> prefix_matches_;
};

}  // namespace zelm
