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
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dict/lmdb.h"
#include "input/prefix_match.h"
#include "records/candidate.h"
#include "records/grid_option.h"

namespace zelm {

// A prefix match as a walk keeps it between key presses: what the match was made from,
// without the letters still to type (worked out again from the code and the typed input)
// and the use count (asked afresh), in under half the room of a whole match.
struct KeptWalkMatch {
    std::string text;
    std::string code;
    std::uint64_t index = 0;
    std::uint32_t kind = 0;
    std::uint32_t frequency = 0;
};

// Room for kept answers, in bytes, by the length of the code they answer: one letter, two
// letters, three or more. Each length has a room of its own, so the many answers of longer
// codes never push out those of the shortest ones, which nearly every word typed asks for
// again. The walk of a one- or two-letter code holds some fifty words (about 4 kB kept, a
// list of candidates twice that), one of three or four letters fewer: the rooms hold a
// typist's working set of a few hundred codes of each length. A full room first lets go of
// the answers that a commit has made stale, then of the half of its own answers least
// recently handed out, so a working set larger than the room loses its oldest answers
// rather than all of them at once.
//
// A fourth room holds the reading grid's option lists of typed letters read as initials
// (jp:z-h): a pair of letters lists up to two thousand words, some 60 kB, and every input
// that ends in a bare initial reads every pair of its letters again. The room holds the
// pairs and longer spans of a few hundred inputs.
inline constexpr std::size_t LOOKUP_MEMO_GRID_ROOM = 3;
inline constexpr std::array<std::size_t, 4> LOOKUP_MEMO_ROOM_BYTES = {1024 * 1024, 2 * 1024 * 1024, 3 * 1024 * 1024,
                                                                      8 * 1024 * 1024};

class LookupMemo {
public:
    template <class T>
    using List = std::shared_ptr<const std::vector<T>>;
    using Room = std::array<std::size_t, 4>;

    explicit LookupMemo(Room room = LOOKUP_MEMO_ROOM_BYTES) : room_(room) {}

    // Which room an answer kept under `key` takes: that of the length of its code, the
    // part of the key after its last ':' (the whole key when it has none). Grid option
    // lists take the grid's room whatever their key.
    static std::size_t room_of(std::string_view key);
    // The bytes an answer takes in its room: the answer, its key and the notes of its reads.
    static std::size_t bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<Candidate>& list);
    static std::size_t bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<PrefixMatch>& list);
    static std::size_t bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<KeptWalkMatch>& list);
    static std::size_t bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<GridOption>& list);
    // The bytes kept in each room now.
    Room bytes_kept() const;

    // The answer kept under `key` when it still holds at the store state `txn_id` of
    // `env`, or null.
    List<Candidate> candidates(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    List<PrefixMatch> prefix_matches(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    List<KeptWalkMatch> walk(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    List<GridOption> grid_options(std::string_view key, const lmdb::Env& env, std::uint64_t txn_id) const;
    // Keeps an answer worked out by the reads `reads` of `env` at the store state
    // `txn_id` (taken before the reads began). An answer that read another environment
    // is not kept: this one cannot tell when that one changes.
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<Candidate> list);
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<PrefixMatch> list);
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<KeptWalkMatch> list);
    void keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
              List<GridOption> list);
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
        std::size_t bytes = 0;
        std::size_t room = 0;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class T>
    using Map = std::unordered_map<std::string, Entry<T>, Hash, std::equal_to<>>;

    // Room for one more answer of `bytes` in room `room` at store state `txn_id`; false when
    // the answer is larger than the whole room.
    bool make_room(std::size_t room, std::size_t bytes, const lmdb::Env& env, std::uint64_t txn_id);
    template <class T>
    void keep_in(Map<T>& map, std::size_t room, std::string key, const lmdb::Env& env, std::uint64_t txn_id,
                 lmdb::ReadSet reads, List<T> list);
    template <class T>
    void erase_if(Map<T>& map, auto&& pred);
    // Calls `fn` with each kind of answer's map.
    void each_map(auto&& fn) {
        fn(candidates_);
        fn(prefix_matches_);
        fn(walks_);
        fn(grid_options_);
    }

    const Room room_;
    mutable std::mutex mutex_;
    mutable std::uint64_t clock_ = 0;
    Room kept_{};
    Map<Candidate> candidates_;
    Map<PrefixMatch> prefix_matches_;
    Map<KeptWalkMatch> walks_;
    Map<GridOption> grid_options_;
};

}  // namespace zelm
