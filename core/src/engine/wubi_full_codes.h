#pragma once
// The Wubi full-code tables of the engine, one slot per Wubi version. Word making needs a
// version's table to compute word codes; it is read from the store once per process,
// either ahead of time by a "wubi-full-codes" thread or by the first operation that needs
// it, whichever comes first; a user arriving during the read waits for it. Only a
// successful read fills a slot: after a failed one the next use reads again.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "config/engine_config.h"
#include "dict/storage.h"
#include "wubi/word_code.h"

namespace zelm {

class WubiFullCodeTables;

class WubiFullCodeSlot {
public:
    // The table once built, else none; never blocks.
    const CharCodeTable* built() const { return table_.load(std::memory_order_acquire); }
    bool built_or_building() const;
    // How many times the table was read from the store (tests: one build per process).
    unsigned reads() const { return reads_.load(); }

private:
    friend const CharCodeTable* wubi_full_code_table(WubiFullCodeTables&, const DictStorage&, WubiVersion);
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    bool building_ = false;
    std::unique_ptr<CharCodeTable> owned_;
    std::atomic<const CharCodeTable*> table_{nullptr};
    std::atomic<unsigned> reads_{0};
};

class WubiFullCodeTables {
public:
    WubiFullCodeSlot& slot(WubiVersion v) { return v == WubiVersion::Wubi98 ? wubi98_ : wubi86_; }
    const WubiFullCodeSlot& slot(WubiVersion v) const { return v == WubiVersion::Wubi98 ? wubi98_ : wubi86_; }

private:
    WubiFullCodeSlot wubi86_;
    WubiFullCodeSlot wubi98_;
};

// The version's table, read now when the slot is empty (waiting for a read in progress
// elsewhere). None when the store could not be read (logged); the next call tries again.
const CharCodeTable* wubi_full_code_table(WubiFullCodeTables& tables, const DictStorage& store, WubiVersion version);

// Body of a "wubi-full-codes" thread: fills the slot unless it is filled already.
void build_wubi_full_codes(std::shared_ptr<WubiFullCodeTables> tables, std::shared_ptr<DictStorage> store,
                           WubiVersion version);

// Starts a "wubi-full-codes" thread for the version; a failure to start is logged and the
// table is then read on first use.
void spawn_wubi_full_code_build(const std::shared_ptr<WubiFullCodeTables>& tables,
                                const std::shared_ptr<DictStorage>& store, WubiVersion version);

}  // namespace zelm
