#include "dict/lookup_memo.h"

#include <algorithm>

namespace zelm {
namespace {

template <class Entry>
bool holds_at(const Entry& entry, const lmdb::Env& env, std::uint64_t txn_id) {
    return entry.txn_id == txn_id || env.unchanged_since(entry.txn_id, txn_id, entry.reads);
}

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
    return it->second.list;
}

template <class Map>
void erase_stale(Map& map, const lmdb::Env& env, std::uint64_t txn_id) {
    std::erase_if(map, [&](const auto& kv) { return !holds_at(kv.second, env, txn_id); });
}

template <class Map>
void erase_used_before(Map& map, std::uint64_t cutoff) {
    std::erase_if(map, [cutoff](const auto& kv) { return kv.second.used < cutoff; });
}

}  // namespace

LookupMemo::List<Candidate> LookupMemo::candidates(std::string_view key, const lmdb::Env& env,
                                                   std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(candidates_, key, env, txn_id, ++clock_);
}

LookupMemo::List<PrefixMatch> LookupMemo::prefix_matches(std::string_view key, const lmdb::Env& env,
                                                         std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(prefix_matches_, key, env, txn_id, ++clock_);
}

void LookupMemo::make_room(const lmdb::Env& env, std::uint64_t txn_id) {
    if (candidates_.size() + prefix_matches_.size() < LOOKUP_MEMO_MAX_ENTRIES) return;
    // Answers that a commit has made stale are never handed out again.
    erase_stale(candidates_, env, txn_id);
    erase_stale(prefix_matches_, env, txn_id);
    if (candidates_.size() + prefix_matches_.size() < LOOKUP_MEMO_MAX_ENTRIES) return;
    // Then the older half by last use: the work of making room is shared by the next
    // half of the memo's answers.
    std::vector<std::uint64_t> used;
    used.reserve(candidates_.size() + prefix_matches_.size());
    for (const auto& kv : candidates_) used.push_back(kv.second.used);
    for (const auto& kv : prefix_matches_) used.push_back(kv.second.used);
    const auto middle = used.begin() + static_cast<std::ptrdiff_t>(used.size() / 2);
    std::nth_element(used.begin(), middle, used.end());
    erase_used_before(candidates_, *middle);
    erase_used_before(prefix_matches_, *middle);
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<Candidate> list) {
    if (!env.can_vouch_for(reads)) return;
    std::lock_guard lock(mutex_);
    if (!candidates_.contains(key)) make_room(env, txn_id);
    candidates_.insert_or_assign(std::move(key), Entry<Candidate>{txn_id, std::move(reads), std::move(list), ++clock_});
}

void LookupMemo::keep(std::string key, const lmdb::Env& env, std::uint64_t txn_id, lmdb::ReadSet reads,
                      List<PrefixMatch> list) {
    if (!env.can_vouch_for(reads)) return;
    std::lock_guard lock(mutex_);
    if (!prefix_matches_.contains(key)) make_room(env, txn_id);
    prefix_matches_.insert_or_assign(std::move(key),
                                     Entry<PrefixMatch>{txn_id, std::move(reads), std::move(list), ++clock_});
}

void LookupMemo::clear() {
    std::lock_guard lock(mutex_);
    candidates_.clear();
    prefix_matches_.clear();
}

}  // namespace zelm
