#pragma once
// One synchronisation of the user's usage records with the sync service: upload the
// deletions not yet sent, pull and merge the other devices' records page by page, upload
// every usage record, then save the pull cursor. Every failure ends the run with its
// text; what earlier steps did stays done, and the cursor moves only when the whole run
// succeeded.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "dict/storage.h"
#include "dict/usage_merge.h"
#include "sync/requests.h"
#include "util/result.h"

namespace zelm {

struct SyncReport {
    std::uint64_t pushed = 0;             // usage records uploaded
    std::uint64_t merged = 0;             // pulled records that changed a local one
    std::uint64_t deletions_pushed = 0;   // local deletions uploaded and marked as sent
    std::uint64_t deletions_applied = 0;  // local records removed or reset by another device's deletion

    bool operator==(const SyncReport&) const = default;
};

Result<SyncReport> run_sync(const std::filesystem::path& data_folder, const DictStorage& store,
                            const SyncClientOptions& options = {});

// "推送 {} 条，合并 {} 条", followed by "，推送删除 {} 条，照别的端删除 {} 条" when either
// deletion count is not 0.
std::string format_sync_report(const SyncReport& report);

// A pulled page as the store takes it: the key split at its first colon (a key without
// one is dropped), counts below 0 raised to 0 and above the store's range lowered to its
// top, times clamped into 0 … now.
std::vector<PulledUsage> normalise_pulled_entries(std::span<const PullEntry> entries, std::uint64_t now);

}  // namespace zelm
