/*
 * Stores one hook atomically and consults it at each fault query.
 */
#include "dict/upgrade_faults.h"

#include <atomic>

namespace zelm {
namespace {
std::atomic<UpgradeFaultHook> fault_hook{nullptr};
}

void set_upgrade_fault_hook_for_tests(UpgradeFaultHook hook) { fault_hook.store(hook, std::memory_order_release); }

bool upgrade_fault_at(UpgradePoint point, std::string_view table) {
    // Loaded once, so a concurrent removal cannot null it before the call.
    UpgradeFaultHook hook = fault_hook.load(std::memory_order_acquire);
    return hook != nullptr && hook(point, table);
}

}  // namespace zelm
