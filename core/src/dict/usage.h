#pragma once
// Learned usage in the store: one FrequencyRecord per usage key (code ":" word) in
// `user_frequency`, one UsageTombstone per deleted key in `usage_deleted`, and the
// counter "usage_deleted_version" in `meta` that rises whenever tombstones are added.
//
// The reads that feed ranking never fail (0 or skipping); the reads that feed tombstone
// handling and the sync fail as a whole on a store error, so that a half-read list is
// never acted on. The writes either run their own transaction or work inside the
// caller's (the learn writer's batch), as each says.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dict/encoding.h"
#include "dict/lmdb.h"
#include "dict/storage.h"
#include "dict/usage_merge.h"
#include "dict/usage_record.h"
#include "util/result.h"

namespace zelm {

struct UserFrequencyEntry {
    std::string code;
    std::string word;
    std::uint32_t use_count = 0;
    std::uint64_t last_used = 0;

    bool operator==(const UserFrequencyEntry&) const = default;
};

struct UsageTombstoneEntry {
    std::string key;
    std::uint64_t deleted_at = 0;
    bool pushed = false;

    bool operator==(const UsageTombstoneEntry&) const = default;
};

struct PulledApplyCounts {
    std::size_t merged = 0;
    std::size_t deletions_applied = 0;

    bool operator==(const PulledApplyCounts&) const = default;
};

// ---- reads ----

// The stored use count of code:word in `txn`; 0 when absent, unreadable or on error.
std::uint32_t get_user_frequency(const DictStorage& store, const lmdb::Txn& txn, std::string_view code,
                                 std::string_view word);

// The use counts stored under one code, read in `txn` in one walk over the code's records
// (they lie together under "code:"): a lookup that asks for hundreds of words, of which
// the user has chosen a handful, makes one walk instead of one store read per word. The
// views point into the transaction's map and live as long as it.
class StoredUseCounts {
public:
    StoredUseCounts(const DictStorage& store, const lmdb::Txn& txn, std::string_view code);
    // get_user_frequency of code:word in the same transaction: 0 when absent or unreadable.
    std::uint32_t of(std::string_view word) const;

private:
    std::unordered_map<std::string_view, std::uint32_t> counts_;
};

// The words that user_use_counts gives a count above 0 under `code`, found without asking
// for any other word: those the preheat cache noted under the code and those the store
// holds under it. None when the code is too long for the cache to note its words.
std::optional<std::vector<std::string>> words_with_use_counts(const DictStorage& store, std::string_view code);

// The use count of code:word for each word, in order: the preheat cache first, the store
// for the misses (one read transaction, opened at the first miss).
std::vector<std::uint32_t> user_use_counts(const DictStorage& store, std::string_view code,
                                           std::span<const std::string> words);
// The same with the store's counts read in the caller's transaction.
std::vector<std::uint32_t> user_use_counts(const DictStorage& store, const lmdb::Txn& txn, std::string_view code,
                                           std::span<const std::string> words);

// The use count of code:word: the preheat cache's user counts first (whether or not
// preheating is enabled), then the store; 0 when neither has it.
std::uint32_t cached_use_count(const DictStorage& store, std::string_view code, std::string_view word);

// Every readable record in key order; never fails.
std::vector<UserFrequencyEntry> list_user_frequencies(const DictStorage& store);
// The same records handed to `fn` as they are read, without building a list: the usage
// key, its code and word (views into the key), the record.
void for_each_user_frequency(
    const DictStorage& store,
    const std::function<void(std::string_view key, const UsageKey& parts, const FrequencyRecord& record)>& fn);

// For each key, its record's (use_count, last_used) or none when absent. Fails as a whole
// on a store error or an unreadable record.
Result<std::vector<std::optional<UsageCount>>> read_tombstoned_frequencies(const DictStorage& store,
                                                                          std::span<const std::string> keys);

// Every tombstone in key order. Unreadable values are skipped and logged; only a store
// error fails the call.
Result<std::vector<UsageTombstoneEntry>> list_usage_tombstones(const DictStorage& store);

// "usage_deleted_version" of `meta`; 0 when absent.
Result<std::uint32_t> get_usage_deleted_version(const DictStorage& store);

// The store's mark of counts changed without a tombstone; all zero when absent.
Result<UsageChangeMark> get_usage_change_mark(const DictStorage& store);

// Every readable record, with the mark read in the same transaction: what the records are
// as of that mark. Fails on a store error or an unreadable mark.
struct MarkedUserFrequencies {
    std::vector<UserFrequencyEntry> records;
    UsageChangeMark mark;
};
Result<MarkedUserFrequencies> read_marked_user_frequencies(const DictStorage& store);

// Hands every readable tombstone to `fn` (its key, a view into the store, and its time) in
// key order, and gives the version read in the same transaction. Unreadable values are
// skipped and logged; only a store error fails the call.
Result<std::uint32_t> for_each_usage_tombstone(const DictStorage& store,
                                               const std::function<void(std::string_view key, std::uint64_t deleted_at)>& fn);

// ---- writes in a transaction of their own ----

// Marks as pushed each tombstone whose deleted_at is still the one that was sent.
Result<void> mark_tombstones_pushed(const DictStorage& store,
                                    std::span<const std::pair<std::string, std::uint64_t>> sent);

// Merges one page of pulled records; all or nothing. A pulled key the store cannot hold
// is skipped with a log line. Counts raised by the page raise the change mark.
Result<PulledApplyCounts> apply_pulled_entries(const DictStorage& store, std::span<const PulledUsage> items);

// ---- writes inside the caller's write transaction ----

// Stores each item against its key's tombstone; an item whose key the store cannot hold
// is skipped with a log line and the others are stored.
Result<void> write_frequency_batch(const DictStorage& store, lmdb::WriteTxn& txn,
                                   std::span<const FrequencyBatchItem> items);

// What one forget left in the store: its tombstone's time and the version it raised to.
struct WrittenDeletion {
    std::uint64_t deleted_at = 0;
    std::uint32_t version = 0;

    bool operator==(const WrittenDeletion&) const = default;
};

// Forgets code:word as of `forgotten_at`: deletes its record, leaves an unpushed tombstone
// at that time (also when there was no record; one second after a tombstone the key
// already has that is not older) and raises the version.
Result<WrittenDeletion> delete_usage_record_at(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view code,
                                               std::string_view word, std::uint64_t forgotten_at);
// The same as of now.
Result<void> delete_usage_record(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view code,
                                 std::string_view word);

// Raises the version of the mark of counts changed without a tombstone (an unreadable mark
// counts as all zero); with `reset_now`, also records a reset of every count at that time
// (one second after the last one when that is not older). The new mark.
Result<UsageChangeMark> raise_usage_change_mark(const DictStorage& store, lmdb::WriteTxn& txn,
                                                std::optional<std::uint64_t> reset_now = std::nullopt);

// Keeps, with a count of 0, only the made Wubi words under a rule code that the code
// tables do not list them under; deletes and tombstones every other record; marks the
// reset.
Result<void> reset_usage_counts(const DictStorage& store, lmdb::WriteTxn& txn);

// Writes `tombstone` under each key (its time moved past a key's present tombstone that is
// not older, as a deletion does), then raises the version (also for no keys).
Result<void> record_tombstones(const DictStorage& store, lmdb::WriteTxn& txn, std::span<const std::string> keys,
                               const UsageTombstone& tombstone);

}  // namespace zelm
