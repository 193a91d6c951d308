#pragma once
// The one state of zelm-server, shared by the main thread, every client thread and the
// background tasks. It is never freed before the process ends.
//
// Locks: each field below names the mutex that guards it; every lock is held only for the
// few statements that read or write its field. Where a path needs two, the engine lock comes
// first; the window lock is never held while the engine lock is taken. The link's work
// under the window lock is done by the window's own thread (window_worker). The configuration's
// own lock may be taken under the engine lock, never the other way round. The atomics are
// read and written without a lock; their readers tolerate a change between two reads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "candidate_pages.h"
#include "candidate_window_link.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "window_worker.h"

namespace zelm {

struct ServerState {
    // The data folder's config.json; immutable.
    std::filesystem::path config_path;

    // The one input engine; every engine call of the server holds engine_lock.
    std::mutex engine_lock;
    std::unique_ptr<Engine> engine;

    // Session numbers started and not yet ended.
    std::mutex session_lock;
    std::set<std::uint32_t> live_sessions;

    // When the last lone Shift key went down.
    std::mutex shift_lock;
    std::optional<platform::MonotonicClock::time_point> shift_tap;

    // Length of the word being made; 0 when word making is not active.
    std::atomic<std::size_t> made_word_length{0};

    // Raw ASCII typed in the temporary English state.
    std::mutex english_buffer_lock;
    std::string english_buffer;

    // The current page of each candidate row.
    std::mutex page_lock;
    std::vector<std::size_t> page_offsets;

    // The highlighted candidate on the page, and the active row of a multi-row layout.
    std::atomic<std::size_t> highlight{0};
    std::atomic<std::size_t> active_row{0};

    // The candidates of the page last rendered, with their selection keys.
    std::mutex shown_lock;
    std::vector<ShownCandidate> shown_candidates;

    // The number of rows last rendered.
    std::atomic<std::size_t> row_count{0};

    // When the last FocusOut arrived.
    std::mutex focus_lock;
    std::optional<platform::MonotonicClock::time_point> focus_out_at;

    // Modification time (ns since 1970) of config.json when last loaded and parsed.
    std::mutex config_time_lock;
    std::optional<std::int64_t> config_mtime;

    // The link to zelm-candidate; null only in tests that run without a window.
    std::mutex window_lock;
    std::unique_ptr<CandidateWindowLink> window;

    std::atomic<std::uint32_t> next_session_id{1};

    std::atomic<bool> ascii_mode{false};         // English mode is on
    std::atomic<bool> shift_pending{false};      // a Shift key is down and no other key came since
    std::atomic<bool> full_width{false};         // full-width output of ASCII
    std::atomic<bool> after_digit{false};        // the last key was a digit typed on an empty input
    std::atomic<bool> just_committed{false};     // the last key committed a candidate
    std::atomic<bool> english_buffer_active{false};  // the temporary English state is on

    // The window's own thread, fed after the replies (window lock and link above). Declared
    // last: it is ended, after drawing what still waits, before the link goes.
    WindowWorker window_worker{window_lock, window};
};

}  // namespace zelm
