/*
 * Adds and removes dictionary words in chunked write transactions and keeps the dictionary
 * descriptions beside them. The words sit in cloud_pinyin as one serialized list per pinyin key,
 * shared by different dictionaries, so both word operations read a list, edit it in memory and
 * write it back within one write transaction. The descriptions sit in cloud_meta, one record per
 * id, and the functions that change them clear the store's cache of enabled ids after a successful
 * commit. The word operations touch neither cloud_meta nor that cache, so a caller has to pair the
 * two kinds of call itself.
 */
#include "dict/cloud_dict.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/log.h"

namespace zelm {
namespace {

void log_unreadable(std::string_view key, std::string_view why, std::string_view what_happens) {
    log_line("[dict] ", "cloud_pinyin 中键 " + std::string(key) + " 的值无法读取（" + std::string(why) + "），" +
                            std::string(what_happens));
}

// Identifies an entry within one key's list. freq is left out, so the same word of the same
// dictionary with another freq counts as present. The zero byte keeps the two parts apart: without
// it "ab" + "c" and "a" + "bc" would both give "abc".
std::string word_of_dict(const CloudEntry& e) { return e.word + '\0' + e.dict_id; }

// The ids of the enabled dictionaries that lookups keep are stale after a change here.
void forget_enabled_ids(const DictStorage& store) {
    // The pointer may be null, in which case there is nothing to forget. Callers come here only
    // after their commit: cleared earlier, the cache could be filled again from the old records.
    if (store.cloud_dict_cache) store.cloud_dict_cache->clear();
}

}  // namespace

Result<std::uint32_t> install_cloud_dict(const DictStorage& store, std::span<const CloudInstallPair> pairs) {
    // Grouped by pinyin, keys in the order they first appear, each group in input order.
    std::vector<std::string_view> keys;
    // The keys are views and the groups hold pointers into `pairs`, so an entry is copied only
    // when it joins a list; the span must stay unchanged for the whole call.
    std::vector<std::vector<const CloudEntry*>> groups;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const CloudInstallPair& p : pairs) {
        // keys.size() is the position a new key is about to take; for a known key try_emplace
        // keeps the old position. Pinyins "ni", "hao", "ni" give positions 0, 1, 0, hence groups
        // of two entries and one.
        auto [it, added] = index.try_emplace(p.pinyin, keys.size());
        if (added) {
            keys.push_back(p.pinyin);
            groups.emplace_back();
        }
        groups[it->second].push_back(&p.entry);
    }

    std::uint32_t count = 0;
    // With 4500 distinct keys the chunks are 0 to 1999, 2000 to 3999 and 4000 to 4499. Empty input
    // opens no transaction and returns 0.
    for (std::size_t start = 0; start < keys.size(); start += CLOUD_KEYS_PER_TXN) {
        auto txn = store.env.begin_write();
        if (!txn) return fail(txn.error());
        const std::size_t end = std::min(keys.size(), start + CLOUD_KEYS_PER_TXN);
        for (std::size_t k = start; k < end; ++k) {
            // Read inside the write transaction: LMDB admits one writer at a time, so the list
            // cannot change between this read and the put below.
            auto stored = txn->get(store.cloud_pinyin, keys[k]);
            if (!stored) return fail(stored.error());
            std::vector<CloudEntry> list;
            if (*stored) {
                auto read = read_cloud_entry_list(**stored);
                if (!read) {
                    log_unreadable(keys[k], read.error(), "安装词库时保留原值，不写入该键");
                    continue;
                }
                list = std::move(*read);
            }
            std::unordered_set<std::string> present;
            for (const CloudEntry& e : list) present.insert(word_of_dict(e));
            const std::size_t before = list.size();
            for (const CloudEntry* e : groups[k]) {
                // Inserting into `present` as it goes also catches a word repeated within the
                // group, not just one stored earlier.
                if (present.insert(word_of_dict(*e)).second) list.push_back(*e);
            }
            // Entries are only appended, so an equal size means nothing is new and the key needs
            // no rewrite.
            if (list.size() == before) continue;
            auto put = txn->put(store.cloud_pinyin, keys[k], write_cloud_entry_list(list));
            if (!put) return fail(put.error());
            // A key the store cannot hold was skipped (and logged) by the put: nothing was added.
            if (*put == lmdb::PutOutcome::Stored) count += static_cast<std::uint32_t>(list.size() - before);
        }
        if (auto committed = txn->commit(); !committed) return fail(committed.error());
    }
    return count;
}

Result<std::uint32_t> delete_cloud_dict_words(const DictStorage& store, std::string_view dict_id) {
    const auto holds = [&](const CloudEntry& e) { return e.dict_id == dict_id; };
    std::vector<std::string> noted;
    {
        // The first pass only reads and notes the affected keys, so the write transactions below
        // visit no others. The keys are copied into strings because LMDB's memory must not be used
        // once the read transaction has ended.
        auto txn = store.env.begin_read();
        if (!txn) return fail(txn.error());
        auto walked = txn->for_each(store.cloud_pinyin, [&](const lmdb::Entry& entry) {
            auto list = read_cloud_entry_list(entry.value);
            if (!list) {
                log_unreadable(entry.key, list.error(), "删除词库时跳过该键");
                return;
            }
            if (std::any_of(list->begin(), list->end(), holds)) noted.emplace_back(entry.key);
        });
        if (!walked) return fail(walked.error());
    }

    std::uint32_t count = 0;
    for (std::size_t start = 0; start < noted.size(); start += CLOUD_KEYS_PER_TXN) {
        auto txn = store.env.begin_write();
        if (!txn) return fail(txn.error());
        const std::size_t end = std::min(noted.size(), start + CLOUD_KEYS_PER_TXN);
        for (std::size_t k = start; k < end; ++k) {
            // Looked up again because another writer may have changed the key since the walk: it
            // can be gone, hold a different list, or have no entry of this dictionary left.
            auto stored = txn->get(store.cloud_pinyin, noted[k]);
            if (!stored) return fail(stored.error());
            if (!*stored) continue;
            auto list = read_cloud_entry_list(**stored);
            if (!list) {
                // Written over by another program since the walk.
                log_unreadable(noted[k], list.error(), "删除词库时跳过该键");
                continue;
            }
            // Other dictionaries' entries stay in their order. From a list of three with two of
            // this dictionary, `removed` is 2 and the one left is put back.
            const auto removed = std::erase_if(*list, holds);
            if (removed == 0) continue;
            if (list->empty()) {
                if (auto del = txn->del(store.cloud_pinyin, noted[k]); !del) return fail(del.error());
            } else {
                if (auto put = txn->put(store.cloud_pinyin, noted[k], write_cloud_entry_list(*list)); !put) {
                    return fail(put.error());
                }
            }
            count += static_cast<std::uint32_t>(removed);
        }
        if (auto committed = txn->commit(); !committed) return fail(committed.error());
    }
    return count;
}

std::optional<CloudDictMeta> get_cloud_dict_meta(const DictStorage& store, std::string_view id) {
    auto txn = store.env.begin_read();
    if (!txn) return std::nullopt;
    auto stored = txn->get(store.cloud_meta, id);
    if (!stored || !*stored) return std::nullopt;
    auto meta = read_cloud_dict_meta(**stored);
    if (!meta) return std::nullopt;
    return std::move(*meta);
}

std::vector<CloudDictMeta> list_cloud_dict_metas(const DictStorage& store) {
    std::vector<CloudDictMeta> metas;
    auto txn = store.env.begin_read();
    if (!txn) return metas;
    auto walked = txn->for_each(store.cloud_meta, [&](const lmdb::Entry& entry) {
        auto meta = read_cloud_dict_meta(entry.value);
        if (!meta) {
            log_line("[dict] ", "cloud_meta 中 " + std::string(entry.key) + " 的记录无法读取（" + meta.error() + "），不列出");
            return;
        }
        metas.push_back(std::move(*meta));
    });
    // A walk that breaks off gives an empty list, not the records gathered so far.
    if (!walked) return {};
    return metas;
}

Result<void> put_cloud_dict_meta(const DictStorage& store, const CloudDictMeta& meta) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    auto put = txn->put(store.cloud_meta, meta.id, serialize_cloud_dict_meta(meta));
    if (!put) return fail(put.error());
    // A skipped put is not an error to the store, so it is turned into one here; otherwise the
    // commit would report success with nothing written.
    if (*put == lmdb::PutOutcome::Skipped) return fail("词库 id 不能用作键：" + meta.id);
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    forget_enabled_ids(store);
    return {};
}

// Only the description goes; the dictionary's words stay in cloud_pinyin until
// delete_cloud_dict_words removes them.
Result<void> delete_cloud_dict_meta(const DictStorage& store, std::string_view id) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    if (auto del = txn->del(store.cloud_meta, id); !del) return fail(del.error());
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    forget_enabled_ids(store);
    return {};
}

Result<void> set_cloud_dict_enabled(const DictStorage& store, std::string_view id, bool enabled) {
    // Read and written in one transaction, so a change made by the other program in
    // between is not written back over.
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    auto stored = txn->get(store.cloud_meta, id);
    if (!stored) return fail(stored.error());
    if (!*stored) return {};
    auto meta = read_cloud_dict_meta(**stored);
    if (!meta) return fail("词库 " + std::string(id) + " 的记录无法读取：" + meta.error());
    // The record is written back whole from its parsed fields, with this one changed.
    meta->enabled = enabled;
    auto put = txn->put(store.cloud_meta, id, serialize_cloud_dict_meta(*meta));
    if (!put) return fail(put.error());
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    forget_enabled_ids(store);
    return {};
}

}  // namespace zelm
