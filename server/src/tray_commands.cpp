/*
 * Carries out a number picked in the tray menu and gathers the state the menu text is built from.
 * The flags live in three places, each with its own guard: full width is an atomic, name mode
 * belongs to the engine under its lock, and the output script and input mode sit in the
 * configuration. Each branch finishes its change before it returns the hint.
 */
#include "tray_commands.h"

#include <algorithm>
#include <mutex>

#include "config/accessors.h"
#include "config/manager.h"
#include "engine/engine.h"
#include "server_state.h"
#include "sessions.h"
#include "tray_menu.h"

namespace zelm {

TrayToggle apply_tray_toggle(ServerState& state, std::uint32_t number) {
    TrayToggle t;
    if (number == TRAY_FULL_WIDTH) {
        // One indivisible flip: two front ends toggling at once must not lose a toggle.
        bool was_on = state.full_width.load();
        // A failed exchange writes the current value back into was_on, so the empty loop retries
        // with a fresh value and now_on is the opposite of what was really replaced.
        while (!state.full_width.compare_exchange_weak(was_on, !was_on)) {
        }
        const bool now_on = !was_on;
        t.handled = true;
        t.hint = std::string(now_on ? HINT_FULL_WIDTH : HINT_HALF_WIDTH);
        return t;
    }
    if (number == TRAY_NAME_MODE) {
        std::lock_guard lock(state.engine_lock);
        Engine& engine = *state.engine;
        if (engine.name_mode) {
            engine.name_mode = false;
            t.hint = std::string(HINT_NORMAL_MODE);
        } else {
            // The hint names the mode asked for even when the setting keeps it off.
            engine.name_mode = engine.name_mode_enabled;
            t.hint = std::string(HINT_NAME_MODE);
        }
        t.handled = true;
        return t;
    }
    if (number == TRAY_OUTPUT_SCRIPT) {
        // Read and flipped in one step of the configuration, for the same reason.
        bool was_traditional = get_output_traditional();
        (void)config::update([&](EngineConfig& c) {
            was_traditional = c.output_traditional;
            c.output_traditional = !was_traditional;
        });
        t.handled = true;
        t.hint = std::string(was_traditional ? HINT_SIMPLIFIED : HINT_TRADITIONAL);
        return t;
    }
    if (number < TRAY_MODE_BASE || number > TRAY_MODE_BASE + 5) return t;
    // Set before the checks below, so 41102 or a mode that is not enabled counts as handled but
    // comes back without a hint.
    t.handled = true;
    const auto mode = static_cast<std::int32_t>(number - TRAY_MODE_BASE);
    const auto key = tray_mode_key(mode);
    if (!key) return t;  // Wubi 86 and 98 together is not offered
    const auto enabled = get_enabled_modes();
    // 41103 gives mode 3 and the key "pinyin", which has to be in the enabled list before anything
    // is changed.
    if (std::find(enabled.begin(), enabled.end(), *key) == enabled.end()) return t;
    (void)set_input_mode(static_cast<std::uint8_t>(mode));
    {
        // The input goes together with the mode under one hold of the lock, which ends before
        // reset_paging because the session operations take the locks one at a time.
        std::lock_guard lock(state.engine_lock);
        reset_input(*state.engine);
        reload_engine_config(*state.engine);
    }
    reset_paging(state);
    t.hint = mode_display_name(mode);
    return t;
}

std::string build_menu_reply(ServerState& state) {
    MenuState m;
    m.ascii_mode = state.ascii_mode.load();
    m.full_width = state.full_width.load();
    {
        // Held for this one read only; the configuration is read after it is released.
        std::lock_guard lock(state.engine_lock);
        m.name_mode = state.engine->name_mode;
    }
    m.output_traditional = get_output_traditional();
    m.input_mode = static_cast<std::int32_t>(get_input_mode());
    m.enabled_modes = get_enabled_modes();
    return menu_text(m);
}

}  // namespace zelm
