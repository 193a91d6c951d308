#pragma once
// Test-only fault points of the store upgrade. A test (or a test's helper program)
// installs one process-wide hook; the upgrade asks it at each named point whether to
// fail there, and a helper program may simply stop at a point to be killed from outside.
// Nothing in the configuration or in the user's input reaches this: without a hook every
// point is one atomic load that finds nothing.
#include <string_view>

namespace zelm {

enum class UpgradePoint {
    CarryOverStarted,  // the new store is about to be built
    TableCopy,         // a table is about to be copied (true: one entry is left out, so
                       // the entry-count check must catch it)
    TablePut,          // an entry is about to be put into the new store (true: the put fails)
    TableCommitted,    // a table of the new store was committed
    Flush,             // the finished new store is about to be flushed (true: the flush fails)
    AfterLink,         // the old data file is kept beside it, the new one not yet moved in
                       // (true: the swap fails there)
    AfterRename,       // the new data file is in place, the leftovers not yet cleared
                       // (the answer is ignored: the store is already replaced)
};

// Returns true to make the step fail. `table` names the table where there is one.
using UpgradeFaultHook = bool (*)(UpgradePoint point, std::string_view table);

// nullptr removes the hook.
void set_upgrade_fault_hook_for_tests(UpgradeFaultHook hook);

// What the upgrade calls at each point: false when no hook is installed.
bool upgrade_fault_at(UpgradePoint point, std::string_view table = {});

}  // namespace zelm
