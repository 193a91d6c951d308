#pragma once
// The maintenance buttons of the frequency page and its delete button on a learned usage
// record. Each runs in the store frame (prefs_data/store_frame.h), in one write
// transaction of its own, so a failure leaves the store as it was.
#include <cstdint>
#include <string_view>

#include "dict/storage.h"
#include "prefs_data/store_frame.h"
#include "util/result.h"

namespace zelm {

enum class StoreMaintenanceKind : std::uint8_t {
    ClearUserWords = 0,          // empties `user`
    ResetFrequencyCounts = 1,    // reset_usage_counts over `user_frequency`
    ClearStaticFrequencies = 2,  // empties `frequency`
    ClearLearnedSentences = 3,   // empties `sentence`
};

// "已清空 {n} 条用户词", "已重置所有词频计数", "已清空静态词频" or "已清空 {n} 条句子学习".
StoreOutcome run_store_maintenance(StoreMaintenanceKind kind);

// Forgets code:word and leaves a tombstone for the next sync: "已删除 [{code} → {word}]".
StoreOutcome delete_user_frequency_entry(std::string_view code, std::string_view word);

// ---- the store routines, each on an open store ----

// The number of records removed.
Result<std::uint64_t> clear_user_words(const DictStorage& store);
Result<std::uint64_t> clear_learned_sentences(const DictStorage& store);
Result<void> clear_static_frequencies(const DictStorage& store);
// No usage record keeps a count afterwards: the made Wubi words stay with 0, every other
// record is deleted with a tombstone, and "usage_deleted_version" rises.
Result<void> reset_frequency_counts(const DictStorage& store);
// Removes the record (its absence is no error), leaves an unpushed tombstone at the
// current time and raises "usage_deleted_version".
Result<void> delete_user_frequency(const DictStorage& store, std::string_view code, std::string_view word);

}  // namespace zelm
