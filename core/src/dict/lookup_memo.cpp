/*
 * Keeps finished lookup answers in memory, one map per kind of answer, and hands them out again
 * while the store state they were read from still holds for them. A lookup asks by key and
 * transaction id; on null the caller works the answer out and gives it to keep, along with the
 * notes of its reads. The answers share four byte budgets, called rooms, so an answer of one kind
 * can push out another kind's answer in the same room. One mutex guards the maps, the byte counts
 * and the use clock, and the private helpers that touch these rely on their caller holding it.
 */
#include "dict/lookup_memo.h"

#include <algorithm>

namespace zelm {
namespace {

// Equal ids settle it without asking the environment; otherwise the environment decides from the
// notes of what the answer read.
template <class Entry>
bool holds_at(const Entry& entry, const lmdb::Env& env, std::uint64_t txn_id) {
    return entry.txn_id == txn_id || env.unchanged_since(entry.txn_id, txn_id, entry.reads);
}

// Null means either no answer or a stale one. A stale entry stays in the map, still counted, until
// keep replaces it or make_room drops it. The map is const here, so the fields written below are
// the entry's mutable ones.
template <class Map>
auto find_fresh(const Map& map, std::string_view key, const lmdb::Env& env, std::uint64_t txn_id, std::uint64_t now)
    -> decltype(map.begin()->second.list) {
    auto it = map.find(key);
    if (it == map.end() || !holds_at(it->second, env, txn_id)) return nullptr;
    // Known to hold at this state: the next check starts here, and is the quick one while
    // nothing is committed.
    it->second.txn_id = txn_id;
    it->second.used = now;
    // A piece of work that takes this answer depends on what it was read from.
    lmdb::ReadNotes::add_to_current(it->second.reads);
    // The caller gets a share of the list, so it stays alive even if the entry is evicted right
    // after the lock is released.
    return it->second.list;
}

// Heap bytes of a text beyond the string object itself (short texts live inside it).
std::size_t text_bytes(const std::string& s) {
    // An empty string's capacity is what fits inside the object; a larger capacity means a heap
    // block, with one byte more for the terminator.
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

std::size_t item_bytes(const Candidate& c) {
    return text_bytes(c.text) + text_bytes(c.code) + (c.comment ? text_bytes(*c.comment) : 0) +
           text_bytes(c.source.label);
}

std::size_t item_bytes(const PrefixMatch& m) {
    return text_bytes(m.text) + text_bytes(m.code) + text_bytes(m.remaining) + (m.comment ? text_bytes(*m.comment) : 0);
}

std::size_t item_bytes(const KeptWalkMatch& m) { return text_bytes(m.text) + text_bytes(m.code); }

std::size_t item_bytes(const GridOption& o) { return text_bytes(o.text); }

// What a map node costs beside the entry: its links, the cached hash and the bucket.
constexpr std::size_t NODE_BYTES = 4 * sizeof(void*);

template <class T>
std::size_t answer_bytes(std::string_view key, const lmdb::ReadSet& reads, const std::vector<T>& list) {
    // Counts capacities rather than sizes, since spare room in a vector takes memory too.
    std::size_t bytes = NODE_BYTES + sizeof(std::string) + key.size() + 1 + sizeof(lmdb::ReadSet) +
                        reads.keys.capacity() * sizeof(std::uint64_t) + 2 * sizeof(std::uint64_t) +
                        sizeof(std::vector<T>) + list.capacity() * sizeof(T);
    for (const T& item : list) bytes += item_bytes(item);
    return bytes;
}

}  // namespace

// With a key such as "x:ab" the code is "ab", length 2, so room 1. Four letters clamp to 3 and
// give room 2; an empty code counts as one letter and gives room 0. The grid's room is never
// returned.
std::size_t LookupMemo::room_of(std::string_view key) {
    const std::size_t colon = key.rfind(':');
    const std::size_t length = colon == std::string_view::npos ? key.size() : key.size() - colon - 1;
    return std::clamp<std::size_t>(length, 1, 3) - 1;
}

std::size_t LookupMemo::bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<Candidate>& list) {
    return answer_bytes(key, reads, list);
}

std::size_t LookupMemo::bytes_of(std::string_view key, const lmdb::ReadSet& reads,
                                 const std::vector<PrefixMatch>& list) {
    return answer_bytes(key, reads, list);
}

std::size_t LookupMemo::bytes_of(std::string_view key, const lmdb::ReadSet& reads,
                                 const std::vector<KeptWalkMatch>& list) {
    return answer_bytes(key, reads, list);
}

std::size_t LookupMemo::bytes_of(std::string_view key, const lmdb::ReadSet& reads, const std::vector<GridOption>& list) {
    return answer_bytes(key, reads, list);
}

LookupMemo::Room LookupMemo::bytes_kept() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

LookupMemo::List<Candidate> LookupMemo::candidates(std::string_view key, const lmdb::Env& env,
                                                   std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    // The clock ticks on a miss as well; only the order of its values matters.
    return find_fresh(candidates_, key, env, txn_id, ++clock_);
}

LookupMemo::List<PrefixMatch> LookupMemo::prefix_matches(std::string_view key, const lmdb::Env& env,
                                                         std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(prefix_matches_, key, env, txn_id, ++clock_);
}

LookupMemo::List<KeptWalkMatch> LookupMemo::walk(std::string_view key, const lmdb::Env& env,
                                                std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(walks_, key, env, txn_id, ++clock_);
}

LookupMemo::List<GridOption> LookupMemo::grid_options(std::string_view key, const lmdb::Env& env,
                                                      std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(grid_options_, key, env, txn_id, ++clock_);
}

template <class T>
void LookupMemo::erase_if(Map<T>& map, auto&& pred) {
    for (auto it = map.begin(); it != map.end();) {
        if (pred(it->second)) {
            // The bytes must come off before the erase, which destroys the entry that holds them.
            kept_[it->second.room] -= it->second.bytes;
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// The caller must hold the mutex and add the bytes itself afterwards. While the answer fits as
// things are, nothing is scanned or dropped, stale answers included.
bool LookupMemo::make_room(std::size_t room, std::size_t bytes, const lmdb::Env& env, std::uint64_t txn_id) {
    if (bytes > room_[room]) return false;
    if (kept_[room] + bytes <= room_[room]) return true;
    // Answers that a commit has made stale are never handed out again, whichever room
    // they take.
    auto stale = [&](const auto& entry) { return !holds_at(entry, env, txn_id); };
    each_map([&](auto& map) { erase_if(map, stale); });
    // Then the older half of this room by last use, until the answer fits: the work of
    // making room is shared by the next half of the room's answers.
    while (kept_[room] + bytes > room_[room]) {
        // Gathered from every map, because kinds with codes of the same length share a room.
        std::vector<std::uint64_t> used;
        each_map([&](const auto& map) {
            for (const auto& kv : map)
                if (kv.second.room == room) used.push_back(kv.second.used);
        });
        if (used.empty()) break;
        // With uses 3, 7, 9 and 12 the middle is 9, so 3 and 7 go. Clock values are not repeated,
        // so with two or more answers each round drops at least one and the loop ends.
        const auto middle = used.begin() + static_cast<std::ptrdiff_t>(used.size() / 2);
        std::nth_element(used.begin(), middle, used.end());
        // One answer alone in its room goes too.
        const std::uint64_t cutoff = used.size() == 1 ? used.front() + 1 : *middle;
        auto older = [&](const auto& entry) { return entry.room == room && entry.used < cutoff; };
        each_map([&](auto& map) { erase_if(map, older); });
    }
    return kept_[room] + bytes <= room_[room];
}

template <class T>
void LookupMemo::keep_in(Map<T>& map, std::size_t room, std::string key, const lmdb::Env& env, std::uint64_t txn_id,
                         lmdb::ReadSet reads, List<T> list) {
    if (!env.can_vouch_for(reads) || !list) return;
    // Measured before the key, reads and list are moved away, and before the lock is taken.
    const std::size_t bytes = answer_bytes(key, reads, *list);
    std::lock_guard lock(mutex_);
    if (auto it = map.find(key); it != map.end()) {
        // The old answer leaves first, so its bytes do not count against its successor. If the new
        // one is then too large for the room, the key ends up with no answer.
        kept_[it->second.room] -= it->second.bytes;
        map.erase(it);
    }
    if (!make_room(room, bytes, env, txn_id)) return;
    kept_[room] += bytes;
    map.emplace(std::move(key), Entry<T>{txn_id, std::move(reads), std::move(list), ++clock_, bytes, room});
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<Candidate> list) {
    // Worked out in a statement of its own: inside the call below, the key might already have been
    // moved from when it is read.
    const std::size_t room = room_of(key);
    keep_in(candidates_, room, std::move(key), env, txn_id, std::move(reads), std::move(list));
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<PrefixMatch> list) {
    const std::size_t room = room_of(key);
    keep_in(prefix_matches_, room, std::move(key), env, txn_id, std::move(reads), std::move(list));
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<KeptWalkMatch> list) {
    const std::size_t room = room_of(key);
    keep_in(walks_, room, std::move(key), env, txn_id, std::move(reads), std::move(list));
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<GridOption> list) {
    keep_in(grid_options_, LOOKUP_MEMO_GRID_ROOM, std::move(key), env, txn_id, std::move(reads), std::move(list));
}

void LookupMemo::clear() {
    std::lock_guard lock(mutex_);
    each_map([](auto& map) { map.clear(); });
    // The counts must be zeroed together with the maps, or the rooms would look full while empty.
    kept_ = {};
}

}  // namespace zelm
