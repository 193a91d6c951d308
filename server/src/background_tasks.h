#pragma once
// The threads of zelm-server that wake on timers: preheat requests from zelm-prefs, the
// automatic sync, the daily update check, the flush of learned counts, the watch on
// config.json and the upkeep of server.log. Each runs for the life of the process, waits
// with a plain sleep and is never stopped; one cycle of each is a function of its own, so
// that tests can run a cycle on demand.
//
// The environment variable ZELM_TASK_TIMING ("NAME=FIRST_MS/PERIOD_MS", comma-separated)
// replaces a thread's first wait and period, the auto-sync's floor of 5 minutes included;
// only the thread starts read it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/requests.h"
#include "sync/run.h"
#include "util/result.h"

namespace zelm {

struct ServerState;

// The names ZELM_TASK_TIMING knows.
inline constexpr std::string_view TASK_PREHEAT_WATCH = "preheat_watch";
inline constexpr std::string_view TASK_AUTO_SYNC = "auto_sync";
inline constexpr std::string_view TASK_UPDATE_CHECK = "update_check";
inline constexpr std::string_view TASK_FREQUENCY_FLUSH = "frequency_flush";
inline constexpr std::string_view TASK_CONFIG_WATCH = "config_watch";
inline constexpr std::string_view TASK_LOG_MAINTENANCE = "log_maintenance";

struct TaskTiming {
    std::chrono::milliseconds first;
    std::chrono::milliseconds period;

    bool operator==(const TaskTiming&) const = default;
};

// The entries of a ZELM_TASK_TIMING text by name. An entry that is not NAME=DIGITS/DIGITS,
// names no task, or has a period of 0 (a thread that never sleeps) is skipped; a later
// entry for the same name wins.
std::map<std::string, TaskTiming, std::less<>> parse_task_timing(std::string_view text);
// The task's timing from ZELM_TASK_TIMING, or `standard` when it names none.
TaskTiming task_timing(std::string_view name, TaskTiming standard);

// The auto-sync's period for a sync_interval_minutes setting: at least 5 minutes (below
// that the sync service would be asked too often) and at most a year (a longer sleep
// overflows the timers, which then return at once).
std::chrono::minutes auto_sync_period(std::int32_t minutes);
inline constexpr std::int32_t AUTO_SYNC_MIN_MINUTES = 5;
inline constexpr std::int32_t AUTO_SYNC_MAX_MINUTES = 525600;

// Starts the preheat watch, the auto-sync, the update check, the frequency flush and the
// configuration watch, in that order, as detached threads. Fails when a thread cannot be
// started.
Result<void> spawn_background_tasks(const std::filesystem::path& data_folder, std::shared_ptr<ServerState> state);
// Starts the upkeep of `log` as a detached thread.
Result<void> spawn_log_maintenance(const std::filesystem::path& log);

// One sync with the sync service: the learned counts are written and committed first; the
// sync itself runs without the engine lock, so typing goes on meanwhile; the engine then
// follows the deletions it brought and, when it merged records, their counts.
Result<SyncReport> run_auto_sync(const std::filesystem::path& data_folder, ServerState& state,
                                 const SyncClientOptions& options = {});

struct UpdateCheckResult {
    enum class Outcome { Newer, UpToDate, Failed };
    Outcome outcome = Outcome::UpToDate;
    std::string text;  // Newer: the release's version; Failed: the error

    bool operator==(const UpdateCheckResult&) const = default;
};

// Asks the update server (ZELM_UPDATE_BASE_URL) for its release manifest and compares the
// release for this system with the running version. Downloads nothing.
UpdateCheckResult check_for_update();
// The log line of a result, without the tag.
std::string update_check_text(const UpdateCheckResult& result);

// ---- one cycle of each thread ----

// Takes a preheat request; with one, reloads a changed configuration and runs it.
void preheat_watch_cycle(const std::filesystem::path& data_folder, ServerState& state);
// Reads the interval, syncs and logs the outcome when auto-sync is on; returns the period
// that follows (auto_sync_period of the interval read).
std::chrono::minutes auto_sync_cycle(const std::filesystem::path& data_folder, ServerState& state,
                                     const SyncClientOptions& options = {});
// Checks for an update and logs the outcome when the check is on.
void update_check_cycle();
// Writes the learned counts, under the engine lock.
void frequency_flush_cycle(ServerState& state);
// After a reload of a changed config.json: the composition drawn again with the new
// settings, and the window updated or hidden. True when it reloaded.
bool config_watch_cycle(ServerState& state);
// Rotates `log` once it is larger than LOG_ROTATE_BYTES, and makes standard error a fresh
// handle on it after a rotation or when the file has gone. Failures are silent.
void log_maintenance_cycle(const std::filesystem::path& log);

}  // namespace zelm
