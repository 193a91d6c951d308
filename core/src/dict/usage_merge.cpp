#include "dict/usage_merge.h"

#include <algorithm>
#include <cstdint>

namespace zelm {

std::optional<UsageCount> batch_item_outcome(const FrequencyBatchItem& item,
                                             std::optional<std::uint64_t> tombstone_deleted_at,
                                             std::optional<UsageCount> stored, std::uint64_t reset_at) {
    UsageCount out{item.use_count, item.last_used};
    if (reset_at > item.known_reset_at) {
        // Counted before a reset the engine had not followed: the reset took them back.
        if (item.last_used <= reset_at) return std::nullopt;
        out.use_count = std::min<std::uint32_t>(out.use_count, 1);
    }
    if (tombstone_deleted_at) {
        // Deleted after (or at) its last use: a late write of an older use must not bring
        // the word back. Times are whole seconds, so a deletion the engine had already
        // followed when it counted these uses does not take back uses in the same second.
        if (*tombstone_deleted_at >= item.last_used &&
            !(item.applied_deleted_at != 0 && *tombstone_deleted_at == item.applied_deleted_at))
            return std::nullopt;
        // Used again after a deletion the engine had not seen yet: keep the word, but its
        // old count belongs to before the deletion.
        if (*tombstone_deleted_at > item.applied_deleted_at && out.use_count > 0) out.use_count = 1;
    }
    if (stored && (stored->last_used > out.last_used || item.raised_by_use)) {
        out.use_count = std::max(out.use_count, stored->use_count);
        out.last_used = std::max(out.last_used, stored->last_used);
    }
    return out;
}

PulledMergeOutcome merge_pulled_usage(const PulledUsage& pulled,
                                      std::optional<std::uint64_t> tombstone_deleted_at,
                                      std::optional<UsageCount> record) {
    PulledMergeOutcome out;
    std::uint64_t effective_deleted_at = tombstone_deleted_at.value_or(0);

    if (pulled.deleted_at != 0 && (!tombstone_deleted_at || *tombstone_deleted_at < pulled.deleted_at)) {
        if (record) {
            if (record->last_used > pulled.deleted_at) {
                // Used here again after that deletion: keep the word with a fresh count.
                if (record->use_count > 0) record->use_count = 1;
            } else {
                record.reset();
            }
            out.record_changed = true;
            out.deletion_applied = true;
        }
        out.tombstone_at = pulled.deleted_at;
        effective_deleted_at = pulled.deleted_at;
    }

    if (pulled.last_used > effective_deleted_at) {
        const UsageCount local = record.value_or(UsageCount{});
        if (pulled.last_used > local.last_used || pulled.use_count > local.use_count) {
            record = UsageCount{std::max(local.use_count, pulled.use_count),
                                std::max(local.last_used, pulled.last_used)};
            out.record_changed = true;
            out.merged = true;
        }
    }
    out.record = record;
    return out;
}

std::uint64_t next_deletion_time(std::optional<std::uint64_t> present_deleted_at, std::uint64_t now) {
    if (present_deleted_at && *present_deleted_at >= now && *present_deleted_at != UINT64_MAX) {
        return *present_deleted_at + 1;
    }
    return now;
}

std::uint32_t next_usage_deleted_version(std::optional<std::uint32_t> stored) {
    // Unsigned arithmetic wraps 4294967295 to 0 by definition.
    return stored.value_or(0) + 1u;
}

}  // namespace zelm
