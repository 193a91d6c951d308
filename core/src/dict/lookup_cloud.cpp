// Words of the installed cloud dictionaries. Which dictionaries are enabled is read from
// cloud_meta at most about once a second, or sooner when anything was committed to the
// store since (the preferences program switches dictionaries on and off).
#include <algorithm>
#include <chrono>

#include "dict/cloud_record.h"
#include "dict/lookup.h"
#include "platform/clock.h"

namespace zelm {
namespace {

constexpr auto CLOUD_IDS_MAX_AGE = std::chrono::seconds(1);

std::shared_ptr<const std::vector<std::string>> enabled_cloud_dicts(const DictStorage& store) {
    auto now = platform::monotonic_now();
    auto last_txn = store.env.last_txn_id();
    if (store.cloud_dict_cache) {
        auto entry = store.cloud_dict_cache->get();
        if (entry && entry->ids && last_txn && entry->txn_id == *last_txn && now - entry->built_at < CLOUD_IDS_MAX_AGE)
            return entry->ids;
    }
    auto ids = std::make_shared<std::vector<std::string>>();
    auto txn = store.env.begin_read();
    if (!txn) return ids;
    (void)txn->for_each(store.cloud_meta, [&](const lmdb::Entry& e) {
        auto meta = read_cloud_dict_meta(e.value);
        if (meta && meta->enabled) ids->push_back(std::move(meta->id));
    });
    if (store.cloud_dict_cache) {
        // The snapshot just read is what the ids describe.
        store.cloud_dict_cache->set(CloudDictCacheEntry{now, txn->id(), ids});
    }
    return ids;
}

}  // namespace

std::vector<Candidate> lookup_cloud_pinyin(const DictStorage& store, std::string_view code) {
    std::vector<Candidate> out;
    auto ids = enabled_cloud_dicts(store);
    if (ids->empty()) return out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto value = txn->get(store.cloud_pinyin, code);
    if (!value || !*value) return out;
    auto entries = read_cloud_entry_list(**value);
    if (!entries) return out;
    for (const CloudEntry& e : *entries)
        if (std::find(ids->begin(), ids->end(), e.dict_id) != ids->end())
            out.push_back(make_candidate(e.word, code, e.freq, CandidateSource::pinyin()));
    return out;
}

}  // namespace zelm
