#pragma once
// The merge rules of learned usage, apart from the store: what a batch write, a pulled
// record and a version raise do to one usage key. The store operations in usage.h apply
// these decisions inside their transactions; keeping them pure lets every rule be checked
// case by case.
#include <cstdint>
#include <optional>
#include <string>

namespace zelm {

// A use count with the time of its last use (seconds since 1970), as stored per key.
struct UsageCount {
    std::uint32_t use_count = 0;
    std::uint64_t last_used = 0;

    bool operator==(const UsageCount&) const = default;
};

// What the learn writer hands over for one key.
struct FrequencyBatchItem {
    std::string code;
    std::string word;
    std::uint32_t use_count = 0;
    std::uint64_t last_used = 0;
    // The deletion time the engine had already applied to this key when it took the item
    // from its cache; 0 when none.
    std::uint64_t applied_deleted_at = 0;
    // Every change of the count since the last flush was a use: the count only rose.
    bool raised_by_use = false;
    // The time of the last reset of every count that the engine had followed when it took
    // the item; 0 when none.
    std::uint64_t known_reset_at = 0;
};

// One record pulled from the sync server, normalised by the sync client.
struct PulledUsage {
    std::string code;
    std::string word;
    std::uint64_t last_used = 0;
    std::uint32_t use_count = 0;
    std::uint64_t deleted_at = 0;  // 0: the record carries no deletion
};

// The batch rule against the key's tombstone (its deleted_at, when there is one), its
// stored record and the time of the store's last reset of every count (0: none): none
// when the item is dropped (deleted or reset after its last use), else the count to store.
// A reset the engine had not followed takes back every use up to it: an item used later
// keeps one count for its uses since (its count from before the reset is gone). A deletion newer than the one the engine applied caps a count above 0
// at 1. A stored record used later than the item (a sync merge wrote it after the engine
// took the item from its cache) is not set back: the larger count and the later time win.
// The same holds for an item raised by use whatever the stored record's time: a sync merge
// may have stored another device's larger, older count that the cache has not taken in
// yet, and uses here must not set it back (only a lowering here may lower a stored count).
std::optional<UsageCount> batch_item_outcome(const FrequencyBatchItem& item,
                                             std::optional<std::uint64_t> tombstone_deleted_at,
                                             std::optional<UsageCount> stored, std::uint64_t reset_at = 0);

// The outcome of merging one pulled record into one key.
struct PulledMergeOutcome {
    // The record as it stands after the merge (none: the key has no record).
    std::optional<UsageCount> record;
    // The record must be written (record set) or deleted (record none).
    bool record_changed = false;
    // The pulled deletion was newer than anything known here and hit a local record.
    bool deletion_applied = false;
    // The pulled use was stored.
    bool merged = false;
    // A pushed tombstone with this time must be stored for the key.
    std::optional<std::uint64_t> tombstone_at;
};

// `tombstone_deleted_at` is the key's tombstone as it was before the pull page began;
// `record` is the key's record as it stands now (earlier items of the same page may have
// changed it).
PulledMergeOutcome merge_pulled_usage(const PulledUsage& pulled,
                                      std::optional<std::uint64_t> tombstone_deleted_at,
                                      std::optional<UsageCount> record);

// The time to stamp on a new deletion of a key: `now`, or one second after the key's
// present tombstone when that is not older. Times are whole seconds, and the engine tells
// a deletion it has not followed yet from one it has by the (key, time) pair: a second
// deletion within the same second must not carry the time of the first.
std::uint64_t next_deletion_time(std::optional<std::uint64_t> present_deleted_at, std::uint64_t now);

// The tombstone version after one raise: the stored value plus one, wrapping from
// 4294967295 to 0; an absent value counts as 0.
std::uint32_t next_usage_deleted_version(std::optional<std::uint32_t> stored);

}  // namespace zelm
