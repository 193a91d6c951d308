#pragma once
// config_read: one value copied out of the held configuration under CONFIG_MANAGER, or none
// before the configuration manager is initialised. The lock is held only for the copy, so
// any thread may call it, the candidate engine's lock held or not.
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "config/engine_config.h"
#include "config/manager.h"

namespace zelm {

template <class F>
auto config_read(F&& pick)
    -> std::optional<std::decay_t<decltype(pick(std::declval<const EngineConfig&>()))>> {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    if (!cell.manager) return std::nullopt;
    return pick(cell.manager->config);
}

}  // namespace zelm
