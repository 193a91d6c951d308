#include "keys.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "candidate_pages.h"
#include "config/accessors.h"
#include "key_handling.h"
#include "page_rows.h"
#include "sessions.h"
#include "platform/clock.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr std::uint32_t KEY_SHIFT_L = 0xFFE1;
constexpr std::uint32_t KEY_SHIFT_R = 0xFFE2;
constexpr std::uint32_t FIRST_MODIFIER_KEY = 0xFFE1;
constexpr std::uint32_t LAST_MODIFIER_KEY = 0xFFEE;

// A Shift key going down or up. Gives the mode switch of a tap, none for anything else.
std::optional<EngineOutput> shift_key(ServerState& state, bool release, std::uint32_t mask) {
    if (!release) {
        // A held Shift repeats its press; only the first one starts the tap, or a long
        // hold would count as a tap on release.
        if (!state.shift_pending.exchange(true)) {
            std::lock_guard lock(state.shift_lock);
            state.shift_tap = platform::monotonic_now();
        }
        return std::nullopt;
    }
    if (!state.shift_pending.exchange(false)) return std::nullopt;
    if (mask & (KEY_EVENT_CONTROL | KEY_EVENT_ALT)) return std::nullopt;
    std::optional<platform::MonotonicClock::time_point> tap;
    {
        std::lock_guard lock(state.shift_lock);
        tap = std::exchange(state.shift_tap, std::nullopt);
    }
    if (tap && platform::monotonic_now() - *tap <= SHIFT_TAP_LIMIT) return toggle_ascii_mode(state);
    return std::nullopt;
}

std::string full_width_char(std::uint32_t key) {
    return utf8::encode(key == ' ' ? char32_t{0x3000} : static_cast<char32_t>(key + 0xFEE0));
}

}  // namespace

EngineOutput toggle_ascii_mode(ServerState& state) {
    const bool english = !state.ascii_mode;
    state.ascii_mode = english;
    reset_paging(state);
    const std::string hint = english ? "英" : "中";

    if (state.english_buffer_active) {
        std::string taken;
        {
            std::lock_guard lock(state.english_buffer_lock);
            taken = std::exchange(state.english_buffer, std::string());
        }
        state.english_buffer_active = false;
        if (!taken.empty()) {
            EngineOutput out;
            out.commit = std::move(taken);
            out.eaten = true;
            out.ascii_mode = english;
            out.status_hints.push_back(hint);
            return out;
        }
    }
    EngineOutput out = commit_raw_input_held(state);
    out.ascii_mode = english;
    out.status_hints.push_back(hint);
    return out;
}

EngineOutput process_key_event(ServerState& state, std::uint32_t key_event) {
    const std::uint32_t key = key_event & 0xFFFF;
    const std::uint32_t mask = key_event & ~std::uint32_t{0xFFFF};
    const bool release = key_event & KEY_EVENT_RELEASE;
    const bool modifier_key = key >= FIRST_MODIFIER_KEY && key <= LAST_MODIFIER_KEY;
    const bool plain_press = !release && !modifier_key;

    // One hold of the engine lock for the whole key. Clients of several applications share
    // the one engine: a key that let go of the lock between its steps would queue again
    // behind every other client's whole key at each step.
    std::lock_guard engine_hold(state.engine_lock);
    Engine& engine = *state.engine;

    const bool just_committed = plain_press ? state.just_committed.exchange(false) : state.just_committed.load();
    const std::uint64_t commits_before = engine.commit_count;

    EngineOutput out;
    bool done = false;
    if (key == KEY_SHIFT_L || key == KEY_SHIFT_R) {
        if (auto toggled = shift_key(state, release, mask)) {
            out = std::move(*toggled);
        } else {
            // Shift alone is never taken, and whatever the window shows stays.
            out.ascii_mode = state.ascii_mode;
            out.keep_window = !engine.input.empty();
        }
        done = true;
    }

    KeyContext context{release, key, just_committed, mask >> 16, false};
    if (!done && !release) {
        state.shift_pending = false;  // Shift+letter is no tap
        context.after_digit = state.after_digit.exchange(false);
        if ((key_event & 0xDFFFF) == (KEY_EVENT_CONTROL | 0x20)) {
            out = toggle_ascii_mode(state);
            out.eaten = true;
            done = true;
        } else if (key == 0x20 && (mask & KEY_EVENT_SHIFT) && get_full_half_method() != FullHalfMethod::Disabled) {
            // One indivisible flip: a tray toggle or another front end's Shift+Space at the
            // same moment must not cancel this one out.
            bool was_on = state.full_width.load();
            while (!state.full_width.compare_exchange_weak(was_on, !was_on)) {
            }
            const bool full = !was_on;
            out = redraw_after_toggle_held(state);
            out.status_hints.insert(out.status_hints.begin(), full ? "全" : "半");
            out.ascii_mode = state.ascii_mode;
            done = true;
        }
    }

    if (!done) {
        if (!state.ascii_mode) {
            out = handle_key_held(state, context);
            out.ascii_mode = state.ascii_mode;
        } else if (!release && !(mask & (KEY_EVENT_CONTROL | KEY_EVENT_ALT)) && key >= 0x20 && key <= 0x7E &&
                   state.full_width) {
            out = EngineOutput{};
            out.commit = to_output_script(full_width_char(key));
            out.eaten = true;
            out.ascii_mode = state.ascii_mode;
        } else {
            out = redraw_composition_held(state);
            out.ascii_mode = state.ascii_mode;
        }
    }

    // Word making lives on only while its prompt is shown (or the window is kept).
    if (state.made_word_length != 0 && !out.keep_window && out.preedit != WORD_MAKING_PREEDIT) {
        state.made_word_length = 0;
    }

    if (plain_press) {
        const bool counted = engine.commit_count != commits_before;
        if (counted && out.commit) {
            state.just_committed = true;
        } else if (out.commit || !out.eaten) {
            clear_composition(engine);
        }
    }
    return out;
}

}  // namespace zelm
