#pragma once
// The answers of the lookups that short codes make on nearly every key press and that cost
// the most (a Wubi code of one to three letters, one pinyin syllable, a short abbreviation):
// kept per store and handed out again while the store has had no commit since they were
// worked out, for the same code and settings. Their order depends on the store's tables
// and frequencies alone, so between two commits it never changes; any commit (in this
// process or another) makes every answer kept before it stale.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // The answer kept under `key` for the store state `txn_id`, or null.
    List<Candidate> candidates(std::string_view key, std::uint64_t txn_id) const;
    List<PrefixMatch> prefix_matches(std::string_view key, std::uint64_t txn_id) const;
    // Keeps an answer worked out when the store's last commit was `txn_id`.
    void keep(std::string key, std::uint64_t txn_id, List<Candidate> list);
    void keep(std::string key, std::uint64_t txn_id, List<PrefixMatch> list);
    void clear();

private:
    template <class T>
    struct Entry {
        std::uint64_t txn_id = 0;
        List<T> list;
        mutable std::uint64_t used = 0;  // the memo's clock when last kept or handed out
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class T>
    using Map = std::unordered_map<std::string, Entry<T>, Hash, std::equal_to<>>;

    // Room for one more answer worked out at store state `txn_id`.
    void make_room(std::uint64_t txn_id);

    mutable std::mutex mutex_;
    mutable std::uint64_t clock_ = 0;
    Map<Candidate> candidates_;
    Map<PrefixMatch> prefix_matches_;
};

}  // namespace zelm
