/*
 * Fills one slot per version by letting a single caller read the store while others wait on the
 * slot's condition variable. The finished table is published through an atomic pointer, so later
 * callers get it without the lock. The background job and a direct call both go through
 * wubi_full_code_table, so it does not matter which comes first.
 */
#include "engine/wubi_full_codes.h"

#include "dict/frequency.h"
#include "engine/engine_threads.h"
#include "util/log.h"

namespace zelm {

bool WubiFullCodeSlot::built_or_building() const {
    if (built() != nullptr) return true;
    std::lock_guard lock(mutex_);
    return building_;
}

const CharCodeTable* wubi_full_code_table(WubiFullCodeTables& tables, const DictStorage& store, WubiVersion version) {
    WubiFullCodeSlot& slot = tables.slot(version);
    if (const auto* table = slot.built()) return table;
    std::unique_lock lock(slot.mutex_);
    slot.settled_.wait(lock, [&] { return !slot.building_; });
    if (const auto* table = slot.built()) return table;
    slot.building_ = true;
    lock.unlock();

    slot.reads_.fetch_add(1);
    // Read with the mutex released, so built_or_building can answer meanwhile; building_ keeps
    // other callers from starting a second read.
    auto read = try_load_wubi_full_codes(store, version == WubiVersion::Wubi98 ? 98 : 86);

    lock.lock();
    // Cleared after a failed read too, or the waiters would sleep forever. The first one to wake
    // then finds no table and reads again itself.
    slot.building_ = false;
    if (read) {
        slot.owned_ = std::make_unique<CharCodeTable>(std::move(*read));
        // owned_ is filled before this release store, so whoever loads the pointer sees a complete
        // table.
        slot.table_.store(slot.owned_.get(), std::memory_order_release);
    }
    slot.settled_.notify_all();
    return slot.built();
}

void build_wubi_full_codes(std::shared_ptr<WubiFullCodeTables> tables, std::shared_ptr<DictStorage> store,
                           WubiVersion version) {
    if (tables->slot(version).built() == nullptr) (void)wubi_full_code_table(*tables, *store, version);
}

void spawn_wubi_full_code_build(const std::shared_ptr<WubiFullCodeTables>& tables,
                                const std::shared_ptr<DictStorage>& store, WubiVersion version) {
    auto started = spawn_background_job("wubi-full-codes", "wubi-full-codes",
                                        [tables, store, version] { build_wubi_full_codes(tables, store, version); });
    if (!started) log_line("[dict] ", "起不了建五笔全码表的线程，头一次造词时再建: " + started.error());
}

}  // namespace zelm
