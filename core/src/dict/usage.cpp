#include "dict/usage.h"

#include "dict/encoding.h"
#include "dict/frequency.h"
#include "dict/preheat_cache.h"
#include "dict/word_code_store.h"
#include "platform/clock.h"
#include "util/log.h"
#include "wubi/word_code.h"

namespace zelm {
namespace {

// Up to this many words the store is asked once per word; beyond, the code's records are
// read in one walk.
constexpr std::size_t USE_COUNT_SINGLE_READS = 32;

// The key's record in `txn`: none when absent or unreadable; an error only when the store
// read fails.
Result<std::optional<FrequencyRecord>> read_record(const DictStorage& store, const lmdb::Txn& txn,
                                                   std::string_view key) {
    auto value = txn.get(store.user_frequency, key);
    if (!value) return fail(value.error());
    if (!value->has_value()) return std::optional<FrequencyRecord>{};
    auto record = read_frequency_record(**value);
    if (!record) return std::optional<FrequencyRecord>{};
    return std::optional<FrequencyRecord>{*record};
}

// The key's tombstone in `txn`, with the same rules as read_record.
Result<std::optional<UsageTombstone>> read_tombstone(const DictStorage& store, const lmdb::Txn& txn,
                                                     std::string_view key) {
    auto value = txn.get(store.usage_deleted, key);
    if (!value) return fail(value.error());
    if (!value->has_value()) return std::optional<UsageTombstone>{};
    auto tombstone = read_usage_tombstone(**value);
    if (!tombstone) return std::optional<UsageTombstone>{};
    return std::optional<UsageTombstone>{*tombstone};
}

Result<void> put_record(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view key, const UsageCount& c) {
    auto put = txn.put(store.user_frequency, key, serialize_frequency_record(FrequencyRecord{c.use_count, c.last_used}));
    if (!put) return fail(put.error());
    return {};
}

Result<void> put_tombstone(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view key,
                           const UsageTombstone& t) {
    auto put = txn.put(store.usage_deleted, key, serialize_usage_tombstone(t));
    if (!put) return fail(put.error());
    return {};
}

// A new deletion of `key`: stamped after the key's present tombstone when that one is not
// older (next_deletion_time), so that each deletion of a key has a time of its own. The
// time it was stamped with.
Result<std::uint64_t> put_new_deletion(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view key,
                                       UsageTombstone t) {
    auto present = read_tombstone(store, txn, key);
    if (!present) return fail(present.error());
    std::optional<std::uint64_t> present_at;
    if (present->has_value()) present_at = (*present)->deleted_at;
    t.deleted_at = next_deletion_time(present_at, t.deleted_at);
    if (auto put = put_tombstone(store, txn, key, t); !put) return fail(put.error());
    return t.deleted_at;
}

// Raises "usage_deleted_version" by one, wrapping; the new value. A stored value too short
// to read counts as 0, so the counter mends itself instead of blocking every later deletion.
Result<std::uint32_t> raise_usage_deleted_version(const DictStorage& store, lmdb::WriteTxn& txn) {
    auto value = txn.get(store.meta, META_USAGE_DELETED_VERSION);
    if (!value) return fail(value.error());
    std::optional<std::uint32_t> stored;
    if (value->has_value()) {
        auto decoded = decode_u32(**value);
        if (decoded) stored = *decoded;
    }
    const std::uint32_t raised = next_usage_deleted_version(stored);
    auto put = txn.put(store.meta, META_USAGE_DELETED_VERSION, encode_u32(raised));
    if (!put) return fail(put.error());
    return raised;
}

// The mark in `txn`: all zero when absent.
Result<UsageChangeMark> read_change_mark(const DictStorage& store, const lmdb::Txn& txn) {
    auto value = txn.get(store.meta, META_USAGE_CHANGED);
    if (!value) return fail(value.error());
    if (!value->has_value()) return UsageChangeMark{};
    return read_usage_change_mark(**value);
}

void for_each_record_in(const DictStorage& store, const lmdb::Txn& txn,
                        const std::function<void(std::string_view key, const UsageKey& parts,
                                                 const FrequencyRecord& record)>& fn) {
    // A walk that breaks off keeps what it read: these records only feed ranking, display
    // and the preheat cache.
    (void)txn.for_each(store.user_frequency, [&](const lmdb::Entry& e) {
        auto key = split_usage_key(e.key);
        if (!key) return;
        auto record = read_frequency_record(e.value);
        if (!record) return;
        fn(e.key, *key, *record);
    });
}

void append_records(const DictStorage& store, const lmdb::Txn& txn, std::vector<UserFrequencyEntry>& out) {
    for_each_record_in(store, txn, [&](std::string_view, const UsageKey& key, const FrequencyRecord& record) {
        out.push_back(UserFrequencyEntry{std::string(key.code), std::string(key.word), record.use_count,
                                         record.last_used});
    });
}

std::uint32_t lookup_use_count(const DictStorage& store, const lmdb::Txn& txn, std::string_view key) {
    auto record = read_record(store, txn, key);
    if (!record || !record->has_value()) return 0;
    return (*record)->use_count;
}

}  // namespace

// ---- reads ----

std::uint32_t get_user_frequency(const DictStorage& store, const lmdb::Txn& txn, std::string_view code,
                                 std::string_view word) {
    return lookup_use_count(store, txn, make_usage_key(code, word));
}

namespace {

// The counts of the words the preheat cache could not give (`misses`), read in `txn`.
void stored_use_counts(const DictStorage& store, const lmdb::Txn& txn, std::string_view code,
                       std::span<const std::string> words, std::span<const std::size_t> misses,
                       std::vector<std::uint32_t>& out) {
    // Every record of the code lies under "code:", and most codes a key press asks about (a
    // span of the reading grid, a prefix) have none at all: one seek tells, where a read
    // per word would each find nothing.
    const std::string prefix = make_usage_key(code, "");
    if (auto cursor = txn.cursor(store.user_frequency)) {
        auto first = cursor->seek(prefix);
        if (first && (!first->has_value() || !(*first)->key.starts_with(prefix))) return;
    }
    if (misses.size() <= USE_COUNT_SINGLE_READS) {
        for (std::size_t i : misses) out[i] = get_user_frequency(store, txn, code, words[i]);
        return;
    }
    // An abbreviation asks for a thousand words or more.
    const StoredUseCounts stored(store, txn, code);
    for (std::size_t i : misses) out[i] = stored.of(words[i]);
}

// The words of `words` whose counts the preheat cache gives, into `out`; the others' places.
std::vector<std::size_t> preheated_use_counts(std::string_view code, std::span<const std::string> words,
                                              std::vector<std::uint32_t>& out) {
    const auto cache = preheat_cache_to_read();
    std::vector<std::size_t> misses;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (auto cached = preheat_lookup(cache->user_freq, code, words[i])) {
            out[i] = *cached;
        } else {
            misses.push_back(i);
        }
    }
    return misses;
}

}  // namespace

std::vector<std::uint32_t> user_use_counts(const DictStorage& store, std::string_view code,
                                           std::span<const std::string> words) {
    std::vector<std::uint32_t> out(words.size(), 0);
    const auto misses = preheated_use_counts(code, words, out);
    if (misses.empty()) return out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    stored_use_counts(store, *txn, code, words, misses, out);
    return out;
}

std::vector<std::uint32_t> user_use_counts(const DictStorage& store, const lmdb::Txn& txn, std::string_view code,
                                           std::span<const std::string> words) {
    std::vector<std::uint32_t> out(words.size(), 0);
    const auto misses = preheated_use_counts(code, words, out);
    if (!misses.empty()) stored_use_counts(store, txn, code, words, misses, out);
    return out;
}

std::optional<std::vector<std::string>> words_with_use_counts(const DictStorage& store, std::string_view code) {
    const auto cache = preheat_cache_to_read();
    auto noted = cache->user_freq.words_under(code);
    if (!noted) return std::nullopt;
    auto txn = store.env.begin_read();
    if (!txn) return std::nullopt;
    // The store's records under the code, each as user_use_counts reads it: unless the
    // cache holds the key, whose count then wins.
    std::vector<std::string> out;
    const std::string prefix = make_usage_key(code, "");
    auto walk = txn->for_each_prefix(store.user_frequency, prefix, [&](const lmdb::Entry& e) {
        const std::string_view word = e.key.substr(prefix.size());
        if (preheat_lookup(cache->user_freq, code, word)) return;
        if (auto record = read_frequency_record(e.value); record && record->use_count > 0) out.emplace_back(word);
    });
    if (!walk) return std::nullopt;
    for (const std::string& word : *noted) {
        if (auto count = preheat_lookup(cache->user_freq, code, word); count && *count > 0) out.push_back(word);
    }
    return out;
}

StoredUseCounts::StoredUseCounts(const DictStorage& store, const lmdb::Txn& txn, std::string_view code) {
    const std::string prefix = make_usage_key(code, "");
    // A walk that breaks off keeps what it read, as a failed single read counts 0.
    (void)txn.for_each_prefix(store.user_frequency, prefix, [&](const lmdb::Entry& e) {
        if (auto record = read_frequency_record(e.value)) counts_.emplace(e.key.substr(prefix.size()), record->use_count);
    });
}

std::uint32_t StoredUseCounts::of(std::string_view word) const {
    auto it = counts_.find(word);
    return it == counts_.end() ? 0 : it->second;
}

std::uint32_t cached_use_count(const DictStorage& store, std::string_view code, std::string_view word) {
    if (auto cached = preheat_lookup(preheat_cache_to_read()->user_freq, code, word)) return *cached;
    auto txn = store.env.begin_read();
    if (!txn) return 0;
    return get_user_frequency(store, *txn, code, word);
}

void for_each_user_frequency(
    const DictStorage& store,
    const std::function<void(std::string_view key, const UsageKey& parts, const FrequencyRecord& record)>& fn) {
    auto txn = store.env.begin_read();
    if (!txn) return;
    for_each_record_in(store, *txn, fn);
}

std::vector<UserFrequencyEntry> list_user_frequencies(const DictStorage& store) {
    std::vector<UserFrequencyEntry> out;
    auto txn = store.env.begin_read();
    if (txn) append_records(store, *txn, out);
    return out;
}

Result<MarkedUserFrequencies> read_marked_user_frequencies(const DictStorage& store) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    auto mark = read_change_mark(store, *txn);
    if (!mark) return fail(mark.error());
    MarkedUserFrequencies out;
    out.mark = *mark;
    append_records(store, *txn, out.records);
    return out;
}

Result<UsageChangeMark> get_usage_change_mark(const DictStorage& store) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    return read_change_mark(store, *txn);
}

Result<UsageChangeMark> raise_usage_change_mark(const DictStorage& store, lmdb::WriteTxn& txn,
                                                std::optional<std::uint64_t> reset_now) {
    // An unreadable mark starts again from zero rather than blocking every later change;
    // a raised version differs from what any engine followed either way.
    UsageChangeMark mark = read_change_mark(store, txn).value_or(UsageChangeMark{});
    mark.version = next_usage_deleted_version(mark.version);
    // Each reset has a time of its own, as each deletion of a key has: a second reset
    // within the same second must not look like one the engine has followed already.
    if (reset_now) mark.reset_at = mark.reset_at >= *reset_now ? mark.reset_at + 1 : *reset_now;
    auto put = txn.put(store.meta, META_USAGE_CHANGED, serialize_usage_change_mark(mark));
    if (!put) return fail(put.error());
    return mark;
}

Result<std::vector<std::optional<UsageCount>>> read_tombstoned_frequencies(const DictStorage& store,
                                                                          std::span<const std::string> keys) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    std::vector<std::optional<UsageCount>> out;
    out.reserve(keys.size());
    for (const auto& key : keys) {
        auto value = txn->get(store.user_frequency, key);
        if (!value) return fail(value.error());
        if (!value->has_value()) {
            out.emplace_back();
            continue;
        }
        auto record = read_frequency_record(**value);
        if (!record) return fail("读不出 " + key + " 的词频记录: " + record.error());
        out.emplace_back(UsageCount{record->use_count, record->last_used});
    }
    return out;
}

Result<std::vector<UsageTombstoneEntry>> list_usage_tombstones(const DictStorage& store) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    std::vector<UsageTombstoneEntry> out;
    auto walked = txn->for_each(store.usage_deleted, [&](const lmdb::Entry& e) {
        auto tombstone = read_usage_tombstone(e.value);
        if (!tombstone) {
            // One damaged value must not block tombstone handling and the sync for good.
            log_line("[dict] ", "跳过读不出的删除记录 " + std::string(e.key) + ": " + tombstone.error());
            return;
        }
        out.push_back(UsageTombstoneEntry{std::string(e.key), tombstone->deleted_at, tombstone->pushed});
    });
    if (!walked) return fail(walked.error());
    return out;
}

Result<std::uint32_t> for_each_usage_tombstone(const DictStorage& store,
                                               const std::function<void(std::string_view key, std::uint64_t deleted_at)>& fn) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    auto version = txn->get(store.meta, META_USAGE_DELETED_VERSION);
    if (!version) return fail(version.error());
    std::uint32_t at = 0;
    if (version->has_value()) {
        auto decoded = decode_u32(**version);
        if (!decoded) return fail(decoded.error());
        at = *decoded;
    }
    auto walked = txn->for_each(store.usage_deleted, [&](const lmdb::Entry& e) {
        auto tombstone = read_usage_tombstone(e.value);
        if (!tombstone) {
            log_line("[dict] ", "跳过读不出的删除记录 " + std::string(e.key) + ": " + tombstone.error());
            return;
        }
        fn(e.key, tombstone->deleted_at);
    });
    if (!walked) return fail(walked.error());
    return at;
}

Result<std::uint32_t> get_usage_deleted_version(const DictStorage& store) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    auto value = txn->get(store.meta, META_USAGE_DELETED_VERSION);
    if (!value) return fail(value.error());
    if (!value->has_value()) return 0u;
    return decode_u32(**value);
}

// ---- writes in a transaction of their own ----

Result<void> mark_tombstones_pushed(const DictStorage& store,
                                    std::span<const std::pair<std::string, std::uint64_t>> sent) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const auto& [key, deleted_at] : sent) {
        auto tombstone = read_tombstone(store, *txn, key);
        if (!tombstone) return fail(tombstone.error());
        // A deletion that happened again after the send carries a new time and stays
        // unpushed.
        if (!tombstone->has_value() || (*tombstone)->deleted_at != deleted_at || (*tombstone)->pushed) continue;
        if (auto put = put_tombstone(store, *txn, key, UsageTombstone{deleted_at, true}); !put) return put;
    }
    return txn->commit();
}

Result<PulledApplyCounts> apply_pulled_entries(const DictStorage& store, std::span<const PulledUsage> items) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    PulledApplyCounts counts;
    // Tombstones are written at the end, so every item of the page compares against the
    // tombstones as they stood before the page.
    std::vector<std::pair<std::string, std::uint64_t>> tombstones;
    for (const auto& item : items) {
        std::string key = make_usage_key(item.code, item.word);
        if (!store.env.can_store_key(key)) {
            // The page comes from the sync server: one odd key must not fail the page.
            log_line("[dict] ", "跳过存不进词库的同步词频键 (" + std::to_string(key.size()) + " 字节)");
            continue;
        }
        auto tombstone = read_tombstone(store, *txn, key);
        if (!tombstone) return fail(tombstone.error());
        auto record = read_record(store, *txn, key);
        if (!record) return fail(record.error());

        std::optional<std::uint64_t> local_deleted_at;
        if (tombstone->has_value()) local_deleted_at = (*tombstone)->deleted_at;
        std::optional<UsageCount> local;
        if (record->has_value()) local = UsageCount{(*record)->use_count, (*record)->last_used};

        const PulledMergeOutcome outcome = merge_pulled_usage(item, local_deleted_at, local);
        if (outcome.record_changed) {
            if (outcome.record) {
                if (auto put = put_record(store, *txn, key, *outcome.record); !put) return fail(put.error());
            } else if (auto del = txn->del(store.user_frequency, key); !del) {
                return fail(del.error());
            }
        }
        if (outcome.deletion_applied) ++counts.deletions_applied;
        if (outcome.merged) ++counts.merged;
        if (outcome.tombstone_at) tombstones.emplace_back(std::move(key), *outcome.tombstone_at);
    }
    if (counts.merged != 0) {
        // Raised counts have no tombstone to tell a running engine about them.
        if (auto marked = raise_usage_change_mark(store, *txn); !marked) return fail(marked.error());
    }
    if (!tombstones.empty()) {
        for (const auto& [key, deleted_at] : tombstones) {
            if (auto put = put_tombstone(store, *txn, key, UsageTombstone{deleted_at, true}); !put)
                return fail(put.error());
        }
        if (auto raised = raise_usage_deleted_version(store, *txn); !raised) return fail(raised.error());
    }
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    return counts;
}

// ---- writes inside the caller's write transaction ----

Result<void> write_frequency_batch(const DictStorage& store, lmdb::WriteTxn& txn,
                                   std::span<const FrequencyBatchItem> items) {
    // The engine tells the writer which reset it had followed; an unreadable mark knows
    // of none.
    const std::uint64_t reset_at = read_change_mark(store, txn).value_or(UsageChangeMark{}).reset_at;
    for (const auto& item : items) {
        const std::string key = make_usage_key(item.code, item.word);
        if (!store.env.can_store_key(key)) {
            log_line("[dict] ", "跳过存不进词库的词频键 (" + std::to_string(key.size()) + " 字节)");
            continue;
        }
        auto tombstone = read_tombstone(store, txn, key);
        if (!tombstone) return fail(tombstone.error());
        std::optional<std::uint64_t> deleted_at;
        if (tombstone->has_value()) deleted_at = (*tombstone)->deleted_at;
        auto record = read_record(store, txn, key);
        if (!record) return fail(record.error());
        std::optional<UsageCount> stored;
        if (record->has_value()) stored = UsageCount{(*record)->use_count, (*record)->last_used};
        const auto outcome = batch_item_outcome(item, deleted_at, stored, reset_at);
        if (!outcome) continue;
        if (auto put = put_record(store, txn, key, *outcome); !put) return put;
    }
    return {};
}

Result<WrittenDeletion> delete_usage_record_at(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view code,
                                               std::string_view word, std::uint64_t forgotten_at) {
    const std::string key = make_usage_key(code, word);
    if (auto del = txn.del(store.user_frequency, key); !del) return fail(del.error());
    auto deleted_at = put_new_deletion(store, txn, key, UsageTombstone{forgotten_at, false});
    if (!deleted_at) return fail(deleted_at.error());
    auto version = raise_usage_deleted_version(store, txn);
    if (!version) return fail(version.error());
    return WrittenDeletion{*deleted_at, *version};
}

Result<void> delete_usage_record(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view code,
                                 std::string_view word) {
    auto written = delete_usage_record_at(store, txn, code, word, platform::unix_now_secs());
    if (!written) return fail(written.error());
    return {};
}

Result<void> reset_usage_counts(const DictStorage& store, lmdb::WriteTxn& txn) {
    auto table86 = read_wubi_full_codes(store, txn, 86);
    if (!table86) return fail(table86.error());
    auto table98 = read_wubi_full_codes(store, txn, 98);
    if (!table98) return fail(table98.error());

    std::vector<std::string> to_delete;
    std::vector<std::pair<std::string, std::uint64_t>> to_rewrite;
    auto walked = txn.for_each(store.user_frequency, [&](const lmdb::Entry& e) {
        auto key = split_usage_key(e.key);
        if (!key || !code_matches_word_in_store(key->code, key->word, *table86, *table98, store, txn)) {
            to_delete.emplace_back(e.key);
            return;
        }
        auto record = read_frequency_record(e.value);
        to_rewrite.emplace_back(std::string(e.key), record ? record->last_used : 0);
    });
    if (!walked) return fail(walked.error());

    for (const auto& key : to_delete) {
        if (auto del = txn.del(store.user_frequency, key); !del) return fail(del.error());
    }
    for (const auto& [key, last_used] : to_rewrite) {
        if (auto put = put_record(store, txn, key, UsageCount{0, last_used}); !put) return put;
    }
    const std::uint64_t now = platform::unix_now_secs();
    // The counts rewritten to 0 have no tombstone: the mark tells a running engine to take
    // them and never to write a count from before now back.
    if (auto marked = raise_usage_change_mark(store, txn, now); !marked) return fail(marked.error());
    return record_tombstones(store, txn, to_delete, UsageTombstone{now, false});
}

Result<void> record_tombstones(const DictStorage& store, lmdb::WriteTxn& txn, std::span<const std::string> keys,
                               const UsageTombstone& tombstone) {
    for (const auto& key : keys) {
        if (auto put = put_new_deletion(store, txn, key, tombstone); !put) return fail(put.error());
    }
    if (auto raised = raise_usage_deleted_version(store, txn); !raised) return fail(raised.error());
    return {};
}

}  // namespace zelm
