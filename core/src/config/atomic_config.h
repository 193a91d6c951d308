#pragma once
// AtomicConfig: five settings that the candidate engine reads on every key without taking
// CONFIG_MANAGER. Only a configuration load writes them (under CONFIG_MANAGER); each cell
// is read and written on its own, so a reader may briefly see one new and one old value.
#include <atomic>
#include <cstdint>

#include "config/engine_config.h"

namespace zelm {

// MixedModePrimary number; before the first load 0 (Wubi).
extern std::atomic<std::uint32_t> ATOMIC_MIXED_MODE_PRIMARY;
// WubiVersion number; before the first load 0 (Wubi86).
extern std::atomic<std::uint32_t> ATOMIC_MIXED_MODE_WUBI_VERSION;
// Before the first load true.
extern std::atomic<bool> ATOMIC_PREFIX_MATCH_ENABLED;
// Before the first load false.
extern std::atomic<bool> ATOMIC_PREFIX_MATCH_SHOW_REMAINING;
// Before the first load false.
extern std::atomic<bool> ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI;

// Typed reads of the two enumeration cells.
MixedModePrimary atomic_mixed_mode_primary();
WubiVersion atomic_mixed_mode_wubi_version();

}  // namespace zelm
