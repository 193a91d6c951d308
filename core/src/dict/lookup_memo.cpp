#include "dict/lookup_memo.h"

namespace zelm {
namespace {

template <class Map>
auto find_fresh(const Map& map, std::string_view key, std::uint64_t txn_id) -> decltype(map.begin()->second.list) {
    auto it = map.find(key);
    if (it == map.end() || it->second.txn_id != txn_id) return nullptr;
    return it->second.list;
}

}  // namespace

LookupMemo::List<Candidate> LookupMemo::candidates(std::string_view key, std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(candidates_, key, txn_id);
}

LookupMemo::List<PrefixMatch> LookupMemo::prefix_matches(std::string_view key, std::uint64_t txn_id) const {
    std::lock_guard lock(mutex_);
    return find_fresh(prefix_matches_, key, txn_id);
}

void LookupMemo::make_room() {
    if (candidates_.size() + prefix_matches_.size() < LOOKUP_MEMO_MAX_ENTRIES) return;
    candidates_.clear();
    prefix_matches_.clear();
}

void LookupMemo::keep(std::string key, std::uint64_t txn_id, List<Candidate> list) {
    std::lock_guard lock(mutex_);
    if (!candidates_.contains(key)) make_room();
    candidates_.insert_or_assign(std::move(key), Entry<Candidate>{txn_id, std::move(list)});
}

void LookupMemo::keep(std::string key, std::uint64_t txn_id, List<PrefixMatch> list) {
    std::lock_guard lock(mutex_);
    if (!prefix_matches_.contains(key)) make_room();
    prefix_matches_.insert_or_assign(std::move(key), Entry<PrefixMatch>{txn_id, std::move(list)});
}

void LookupMemo::clear() {
    std::lock_guard lock(mutex_);
    candidates_.clear();
    prefix_matches_.clear();
}

}  // namespace zelm
