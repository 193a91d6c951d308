#include "config/atomic_config.h"

namespace zelm {

// Constant-initialised, so they hold the defaults before any code of the process runs.
constinit std::atomic<std::uint32_t> ATOMIC_MIXED_MODE_PRIMARY{0};
constinit std::atomic<std::uint32_t> ATOMIC_MIXED_MODE_WUBI_VERSION{0};
constinit std::atomic<bool> ATOMIC_PREFIX_MATCH_ENABLED{true};
constinit std::atomic<bool> ATOMIC_PREFIX_MATCH_SHOW_REMAINING{false};
constinit std::atomic<bool> ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI{false};

MixedModePrimary atomic_mixed_mode_primary() {
    return ATOMIC_MIXED_MODE_PRIMARY.load() == 1 ? MixedModePrimary::Pinyin : MixedModePrimary::Wubi;
}

WubiVersion atomic_mixed_mode_wubi_version() {
    return ATOMIC_MIXED_MODE_WUBI_VERSION.load() == 1 ? WubiVersion::Wubi98 : WubiVersion::Wubi86;
}

}  // namespace zelm
