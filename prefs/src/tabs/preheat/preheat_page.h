#pragma once
// The page 预热: the switch of the background preheat of zelm-server, and the live state of
// its preheat caches. The two programs share no memory: while the page is shown it asks
// the server for a report by writing preheat_request in the data folder (every 2 s) and
// reads the report the server leaves in preheat_status.json (every 0.5 s). Coming back to
// the page after a pause starts a fresh request and a fresh grace period in which a missing
// report reads as being fetched.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "dict/preheat_snapshot.h"
#include "platform/clock.h"

namespace zelm {

struct PreheatPageState {
    using Time = platform::MonotonicClock::time_point;

    std::optional<PreheatSnapshot> snapshot;  // the last report read
    Time entered_at{};                        // when the page was last entered
    std::optional<Time> last_frame_at;        // when the page was last drawn
    std::optional<Time> requested_at;         // when a status request was last written
    std::optional<Time> read_at;              // when preheat_status.json was last read
    bool preheat_enabled = true;
};

PreheatPageState preheat_page_state_new();
void preheat_page(PreheatPageState& state);

// ---- what the page's frames and clicks are made of ----

// The start of every frame of the page, at monotonic time `now`: a frame more than 1 s
// after the previous one enters the page afresh; a status request goes out when none has
// for 2 whole seconds; the report is read again when 0.5 s has passed since the last read.
void preheat_timing_step(PreheatPageState& state, const std::filesystem::path& data_dir, PreheatPageState::Time now);
// The report to show: the last one read when it is at most 5 s old at `unix_now` (a time
// in the future counts as age 0); none otherwise.
const PreheatSnapshot* shown_snapshot(const PreheatPageState& state, std::uint64_t unix_now);
// Less than 3 whole seconds since the page was entered.
bool within_grace(const PreheatPageState& state, PreheatPageState::Time now);
// The text of the row 当前状态.
std::string preheat_status_text(const PreheatSnapshot* shown, bool within_grace);
// "{} 条，{} MB" with the memory in one decimal.
std::string total_text(std::uint64_t total_count, double memory_mb);
// 刷新: a status request now (a waiting "repreheat" stays), and the next periodic one 2 s
// later.
void refresh_preheat_status(PreheatPageState& state, const std::filesystem::path& data_dir,
                            PreheatPageState::Time now);

}  // namespace zelm
