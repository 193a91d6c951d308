#pragma once
// Sessions, focus, the composition requests and the reload of a changed config.json, on
// the one ServerState. A session has no state of its own: all sessions share one engine,
// one composition and one set of mode flags. FocusOut keeps the typed input (the window
// goes, the engine's composition state is cleared); a FocusIn within 0.5 s with input
// pending keeps it, any other FocusIn starts clean.
//
// Each operation takes the state's locks one at a time, in the order engine lock first;
// the window lock is taken alone, on the window's own thread. None of them writes to the
// pipe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/learn_writer.h"
#include "engine_output.h"

namespace zelm {

struct ServerState;
struct DictStorage;

// A FocusIn sooner than this after a FocusOut keeps the input.
inline constexpr std::chrono::milliseconds QUICK_FOCUS_RETURN{500};

// The number when it is a live session, else 0.
std::uint32_t on_echo(ServerState& state, std::uint32_t session);

// True for a quick return with input pending (the caller redraws it); otherwise the
// input, paging, English buffer and word making are dropped and activate_chinese_mode is
// applied again.
bool on_focus_in(ServerState& state);

// Notes the time, clears the engine's composition state (not its input), the English
// buffer and word making. The window is hidden separately, after the reply
// (hide_candidate_window).
void on_focus_out(ServerState& state);

// Commits what is being typed: the temporary English buffer as typed, else the engine's
// input (traditional when that output is on). Ends word making. Eaten only when something
// is committed.
EngineOutput on_commit_composition(ServerState& state);
// Drops the input, the English buffer and word making; eaten.
EngineOutput on_clear_composition(ServerState& state);
// The engine's input committed unchanged (traditional when that output is on) and
// emptied, keeping the paging: used when English mode is switched on.
EngineOutput commit_raw_input(ServerState& state);
// The same with the engine lock already held.
EngineOutput commit_raw_input_held(ServerState& state);

// Reloads the configuration when config.json's modification time is not the one last
// loaded; the time is kept only once the file parsed, so a file caught half-written is
// read again at the next look. A changed input mode resets the input and the paging.
// True when the configuration was reloaded.
//
// The rows kept for the input were worked out under the old settings: within the same hold
// of the engine lock the composition is drawn again, so that the page a digit or Space
// picks from is the one handed to the window, and (with `draw_window`) the window is given
// it before any later key is answered. FocusIn passes false: it draws the window itself
// once it knows whether the input stays.
bool reload_config_if_changed(ServerState& state, bool draw_window = true);
// Applies the configuration held now to the engine, and draws the composition and the
// window again as a reload does.
void reload_engine_settings(ServerState& state);

// Shows the output in the candidate window when it has a preedit and rows (or the
// rare-font hint), else hides the window.
void refresh_candidate_window(ServerState& state, const EngineOutput& output);
void hide_candidate_window(ServerState& state);
// Shows the window's last update again at the caret's current place.
void move_candidate_window(ServerState& state);

// The window's work, here and in show_hint, is done by the window's own thread in the
// order it is handed over. The operations above and show_hint return once it is done; the
// queue_ ones below return at once, so that a client thread that has answered its front
// end reads the next request while the window is drawn.
void queue_refresh_candidate_window(ServerState& state, EngineOutput output);
void queue_hide_candidate_window(ServerState& state);
void queue_move_candidate_window(ServerState& state);
void queue_hint(ServerState& state, std::string text);
// Returns once the window has had everything handed to it before the call.
void settle_candidate_window(ServerState& state);

// Forgets the page of every row, the highlight and the active row.
void reset_paging(ServerState& state);
// A short hint near the caret.
void show_hint(ServerState& state, std::string_view text);
// Starts the temporary English state with `text` in its buffer.
void start_english_buffer(ServerState& state, std::string_view text);

// Flushes the learned counts and hands out what a sync run needs: the store and a sender
// on the learn writer's queue (to wait for it without the engine lock).
std::pair<std::shared_ptr<DictStorage>, LearnSender> prepare_sync(ServerState& state);

}  // namespace zelm
