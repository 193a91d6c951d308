#include "sessions.h"

#include <mutex>
#include <string>

#include "config/accessors.h"
#include "config/manager.h"
#include "engine/engine.h"
#include "engine/learning.h"
#include "candidate_pages.h"
#include "key_handling.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "server_state.h"
#include "util/log.h"

namespace zelm {
namespace {

void end_english_buffer(ServerState& state) {
    {
        std::lock_guard lock(state.english_buffer_lock);
        state.english_buffer.clear();
    }
    state.english_buffer_active.store(false);
}

// The engine's input, emptied, as the text to commit; none for an empty input. Runs under
// the engine lock.
std::optional<std::string> take_raw_input(Engine& engine) {
    if (engine.input.empty()) return std::nullopt;
    std::string text = engine.input;
    reset_input(engine);
    return text;
}

}  // namespace

std::uint32_t on_echo(ServerState& state, std::uint32_t session) {
    std::lock_guard lock(state.session_lock);
    return state.live_sessions.contains(session) ? session : 0;
}

bool on_focus_in(ServerState& state) {
    bool quick = false;
    {
        std::lock_guard lock(state.focus_lock);
        quick = state.focus_out_at.has_value() && platform::monotonic_now() - *state.focus_out_at < QUICK_FOCUS_RETURN;
    }
    bool has_input = false;
    {
        std::lock_guard lock(state.engine_lock);
        has_input = !state.engine->input.empty();
    }
    if (quick && has_input) return true;

    {
        std::lock_guard lock(state.engine_lock);
        reset_input(*state.engine);
    }
    reset_paging(state);
    end_english_buffer(state);
    state.made_word_length.store(0);
    state.just_committed.store(false);
    const std::string activate = get_activate_chinese_mode();
    if (activate == "english") state.ascii_mode.store(true);
    if (activate == "always") state.ascii_mode.store(false);
    return false;
}

void on_focus_out(ServerState& state) {
    {
        std::lock_guard lock(state.focus_lock);
        state.focus_out_at = platform::monotonic_now();
    }
    {
        // The input stays, so that a quick FocusIn can show it again.
        std::lock_guard lock(state.engine_lock);
        clear_composition(*state.engine);
    }
    end_english_buffer(state);
    state.made_word_length.store(0);
    state.just_committed.store(false);
}

EngineOutput on_commit_composition(ServerState& state) {
    // Word making ends with the composition: nothing of it is committed.
    state.made_word_length.store(0);
    std::string text;
    bool any = false;
    {
        std::lock_guard lock(state.engine_lock);
        if (auto raw = take_raw_input(*state.engine)) {
            reset_paging(state);
            text = to_output_script(std::move(*raw));
            any = true;
        }
        // The temporary English buffer is committed as typed, and the state ends.
        if (state.english_buffer_active.exchange(false)) {
            std::lock_guard buffer_lock(state.english_buffer_lock);
            if (!state.english_buffer.empty()) {
                text += state.english_buffer;
                any = true;
            }
            state.english_buffer.clear();
        }
    }
    EngineOutput out;
    if (any) out.commit = std::move(text);
    out.eaten = any;
    return out;
}

EngineOutput commit_raw_input(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    return commit_raw_input_held(state);
}

EngineOutput commit_raw_input_held(ServerState& state) {
    EngineOutput out;
    if (auto raw = take_raw_input(*state.engine)) {
        out.commit = to_output_script(std::move(*raw));
        out.eaten = true;
    }
    return out;
}

EngineOutput on_clear_composition(ServerState& state) {
    state.made_word_length.store(0);
    {
        std::lock_guard lock(state.engine_lock);
        reset_input(*state.engine);
        reset_paging(state);
    }
    end_english_buffer(state);
    EngineOutput out;
    out.eaten = true;
    return out;
}

namespace {

// Under the engine lock, after the engine took new settings: the rows kept for the input
// answered the old ones. The composition is drawn again (the shown list with it) and, when
// asked, handed to the window while the lock is still held, so no key's own drawing can
// come between.
void redraw_after_reload_held(ServerState& state, bool draw_window) {
    state.engine->kept_rows.reset();
    EngineOutput out = redraw_composition_held(state);
    out.ascii_mode = state.ascii_mode.load();
    if (draw_window) queue_refresh_candidate_window(state, std::move(out));
}

}  // namespace

bool reload_config_if_changed(ServerState& state, bool draw_window) {
    auto modified = platform::modification_time_ns(state.config_path);
    if (!modified) return false;
    bool mode_changed = false;
    {
        // Held across the reload, so that of two threads that notice one change only one
        // reloads; the engine lock is taken only after it is released.
        std::lock_guard lock(state.config_time_lock);
        if (state.config_mtime == *modified) return false;
        const InputMode before = get_input_mode();
        // A file that does not parse (caught half-written, or a typo) leaves the time
        // unstored: the next look reads it again.
        if (!config::reload()) return false;
        state.config_mtime = *modified;
        mode_changed = get_input_mode() != before;
    }
    {
        std::lock_guard lock(state.engine_lock);
        if (mode_changed) {
            reset_input(*state.engine);
            reset_paging(state);
        }
        reload_engine_config(*state.engine);
        redraw_after_reload_held(state, draw_window);
    }
    log_line("[zelm-server] ", std::string("配置变更已重载（输入模式变化=") + (mode_changed ? "true" : "false") + "）");
    return true;
}

void reload_engine_settings(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    reload_engine_config(*state.engine);
    redraw_after_reload_held(state, true);
}

namespace {

WindowJob show_or_hide(EngineOutput&& output) {
    WindowJob job;
    if (output.preedit && (!output.rows.empty() || output.rare_font_hint)) {
        job.kind = WindowJob::Kind::Show;
        job.update = LastUpdate{std::move(*output.preedit), std::move(output.rows), output.active_row,
                                output.rare_font_hint, std::move(output.hint)};
    } else {
        job.kind = WindowJob::Kind::Hide;
    }
    return job;
}

WindowJob window_job(WindowJob::Kind kind, std::string text = {}) {
    WindowJob job;
    job.kind = kind;
    job.text = std::move(text);
    return job;
}

void done_now(ServerState& state, WindowJob job) {
    WindowWorker& worker = state.window_worker;
    worker.wait_for(worker.post(std::move(job)));
}

}  // namespace

void refresh_candidate_window(ServerState& state, const EngineOutput& output) {
    done_now(state, show_or_hide(EngineOutput(output)));
}

void hide_candidate_window(ServerState& state) { done_now(state, window_job(WindowJob::Kind::Hide)); }

void move_candidate_window(ServerState& state) { done_now(state, window_job(WindowJob::Kind::Move)); }

void queue_refresh_candidate_window(ServerState& state, EngineOutput output) {
    (void)state.window_worker.post(show_or_hide(std::move(output)));
}

void queue_hide_candidate_window(ServerState& state) {
    (void)state.window_worker.post(window_job(WindowJob::Kind::Hide));
}

void queue_move_candidate_window(ServerState& state) {
    (void)state.window_worker.post(window_job(WindowJob::Kind::Move));
}

void queue_hint(ServerState& state, std::string text) {
    (void)state.window_worker.post(window_job(WindowJob::Kind::Hint, std::move(text)));
}

void settle_candidate_window(ServerState& state) { state.window_worker.settle(); }

void reset_paging(ServerState& state) {
    {
        std::lock_guard lock(state.page_lock);
        state.page_offsets.clear();
    }
    state.highlight.store(0);
    state.active_row.store(0);
}

void show_hint(ServerState& state, std::string_view text) {
    done_now(state, window_job(WindowJob::Kind::Hint, std::string(text)));
}

void start_english_buffer(ServerState& state, std::string_view text) {
    {
        std::lock_guard lock(state.english_buffer_lock);
        state.english_buffer.assign(text);
    }
    state.english_buffer_active.store(true);
}

std::pair<std::shared_ptr<DictStorage>, LearnSender> prepare_sync(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    flush_frequency_cache(*state.engine);
    return {state.engine->store, clone_learn_sender(*state.engine)};
}

}  // namespace zelm
