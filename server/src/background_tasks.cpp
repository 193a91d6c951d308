#include "background_tasks.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "config/accessors.h"
#include "dict/usage.h"
#include "download/downloader.h"
#include "download/http_text.h"
#include "engine/engine.h"
#include "engine/learn_writer.h"
#include "engine/learning.h"
#include "engine/preheat.h"
#include "key_handling.h"
#include "platform/files.h"
#include "server_main.h"
#include "server_state.h"
#include "sessions.h"
#include "sync/release_manifest.h"
#include "util/log.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view TAG = "[zelm-server] ";
// Records merged into the frequency cache per hold of the engine lock after a sync.
constexpr std::size_t SYNC_MERGE_SLICE = 1000;

constexpr TaskTiming PREHEAT_WATCH_TIMING{500ms, 500ms};
constexpr std::chrono::milliseconds AUTO_SYNC_FIRST_WAIT = 90s;
constexpr TaskTiming UPDATE_CHECK_TIMING{60s, 86400s};
constexpr TaskTiming FREQUENCY_FLUSH_TIMING{300s, 300s};
constexpr TaskTiming CONFIG_WATCH_TIMING{2s, 2s};
constexpr TaskTiming LOG_MAINTENANCE_TIMING{10s, 10s};

constexpr std::string_view TASK_NAMES[] = {TASK_PREHEAT_WATCH,   TASK_AUTO_SYNC,    TASK_UPDATE_CHECK,
                                           TASK_FREQUENCY_FLUSH, TASK_CONFIG_WATCH, TASK_LOG_MAINTENANCE};

std::optional<std::uint64_t> parse_millis(std::string_view digits) {
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

Result<void> start_detached(auto body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("无法启动线程: ") + e.what());
    }
    return {};
}

// A timed thread: the first wait, then `cycle` for ever with the period between.
template <class Cycle>
[[noreturn]] void run_every(TaskTiming timing, Cycle cycle) {
    std::this_thread::sleep_for(timing.first);
    for (;;) {
        cycle();
        std::this_thread::sleep_for(timing.period);
    }
}

}  // namespace

std::map<std::string, TaskTiming, std::less<>> parse_task_timing(std::string_view text) {
    std::map<std::string, TaskTiming, std::less<>> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = entry.find('=');
        const std::size_t slash = entry.find('/', eq == std::string_view::npos ? 0 : eq);
        if (eq == std::string_view::npos || slash == std::string_view::npos) continue;
        const std::string_view name = entry.substr(0, eq);
        if (std::find(std::begin(TASK_NAMES), std::end(TASK_NAMES), name) == std::end(TASK_NAMES)) continue;
        auto first = parse_millis(entry.substr(eq + 1, slash - eq - 1));
        auto period = parse_millis(entry.substr(slash + 1));
        if (!first || !period || *period == 0) continue;
        out[std::string(name)] = TaskTiming{std::chrono::milliseconds(*first), std::chrono::milliseconds(*period)};
    }
    return out;
}

namespace {

std::optional<TaskTiming> timing_override(std::string_view name) {
    const char* text = std::getenv("ZELM_TASK_TIMING");
    if (text == nullptr) return std::nullopt;
    const auto table = parse_task_timing(text);
    auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

}  // namespace

TaskTiming task_timing(std::string_view name, TaskTiming standard) {
    return timing_override(name).value_or(standard);
}

std::chrono::minutes auto_sync_period(std::int32_t minutes) {
    return std::chrono::minutes(std::clamp(minutes, AUTO_SYNC_MIN_MINUTES, AUTO_SYNC_MAX_MINUTES));
}

Result<SyncReport> run_auto_sync(const fs::path& data_folder, ServerState& state, const SyncClientOptions& options) {
    auto [store, sender] = prepare_sync(state);
    // Everything learned so far is in the store before the upload reads it.
    flush_learn_writer(sender);
    auto report = run_sync(data_folder, *store, options);
    if (!report) return fail(report.error());
    {
        std::lock_guard lock(state.engine_lock);
        apply_usage_tombstones(*state.engine);
    }
    if (report->merged != 0) {
        // Read without the engine lock: typing goes on while the records are listed. The
        // merge takes the larger count and the later time per record, so it may go in
        // slices, each under the lock on its own: a key press waits for one slice, not for
        // every record of the store.
        auto marked = read_marked_user_frequencies(*store);
        const std::vector<UserFrequencyEntry> records =
            marked ? std::move(marked->records) : list_user_frequencies(*store);
        const std::span<const UserFrequencyEntry> all(records);
        for (std::size_t at = 0; at < all.size(); at += SYNC_MERGE_SLICE) {
            const auto slice = all.subspan(at, std::min(SYNC_MERGE_SLICE, all.size() - at));
            std::lock_guard lock(state.engine_lock);
            merge_into_frequency_cache(*state.engine, slice);
        }
        if (marked) {
            // The merge took in this run's raised counts: the next composition need not
            // read every record again for them.
            std::lock_guard lock(state.engine_lock);
            usage_changes_merged(*state.engine, marked->mark);
        }
    }
    return report;
}

UpdateCheckResult check_for_update() {
    const Downloader downloader = new_downloader(default_download_settings());
    auto manifest = fetch_app_update_manifest(downloader);
    if (!manifest) return {UpdateCheckResult::Outcome::Failed, manifest.error().full()};
    const AppReleaseInfo* release = pick_release(*manifest);
    if (release == nullptr || !compare_versions(release->version, CURRENT_VERSION)) return {};
    return {UpdateCheckResult::Outcome::Newer, release->version};
}

std::string update_check_text(const UpdateCheckResult& result) {
    switch (result.outcome) {
        case UpdateCheckResult::Outcome::Newer:
            return "发现新版本 " + result.text + "（当前 " + std::string(CURRENT_VERSION) + "）";
        case UpdateCheckResult::Outcome::UpToDate:
            return "已是最新版本";
        case UpdateCheckResult::Outcome::Failed:
            break;
    }
    return "检查更新失败：" + result.text;
}

void preheat_watch_cycle(const fs::path& data_folder, ServerState& state) {
    const PreheatRequest request = take_preheat_request(data_folder);
    if (request == PreheatRequest::None) return;
    // zelm-prefs saves its settings before it asks: the request runs with them.
    (void)reload_config_if_changed(state);
    std::shared_ptr<DictStorage> store;
    {
        std::lock_guard lock(state.engine_lock);
        store = state.engine->store;
    }
    run_preheat_request(request, store);
}

std::chrono::minutes auto_sync_cycle(const fs::path& data_folder, ServerState& state,
                                     const SyncClientOptions& options) {
    const std::chrono::minutes period = auto_sync_period(get_sync_interval_minutes());
    if (get_auto_sync()) {
        auto report = run_auto_sync(data_folder, state, options);
        if (report) {
            log_line(TAG, "自动同步完成：" + format_sync_report(*report));
        } else {
            log_line(TAG, "自动同步失败：" + report.error());
        }
    }
    return period;
}

void update_check_cycle() {
    if (!get_auto_check_update()) return;
    log_line(TAG, update_check_text(check_for_update()));
}

void frequency_flush_cycle(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    flush_frequency_cache(*state.engine);
}

bool config_watch_cycle(ServerState& state) {
    // The reload draws the composition again and hands the window its update.
    if (!reload_config_if_changed(state)) return false;
    settle_candidate_window(state);
    return true;
}

void log_maintenance_cycle(const fs::path& log) {
    if (platform::path_exists(log)) {
        auto size = platform::file_size(log);
        if (!size || *size <= LOG_ROTATE_BYTES) return;
        fs::path rotated = log;
        rotated += ".1";
        if (!platform::rename_replace(log, rotated)) return;
    }
    // A fresh file under the old name, opened as at the start; the platform swaps it in
    // under the writers' feet (dup2 on Linux, which closes the replaced descriptor at once).
    // A failure leaves logging on the old handle.
    (void)open_log_file(log);
}

Result<void> spawn_background_tasks(const fs::path& data_folder, std::shared_ptr<ServerState> state) {
    const TaskTiming preheat = task_timing(TASK_PREHEAT_WATCH, PREHEAT_WATCH_TIMING);
    if (auto started = start_detached([data_folder, state, preheat] {
            run_every(preheat, [&] { preheat_watch_cycle(data_folder, *state); });
        });
        !started) {
        return started;
    }

    // The period follows sync_interval_minutes as it is at each cycle, unless the timing
    // is given.
    const std::optional<TaskTiming> sync_timing = timing_override(TASK_AUTO_SYNC);
    if (auto started = start_detached([data_folder, state, sync_timing] {
            std::this_thread::sleep_for(sync_timing ? sync_timing->first : AUTO_SYNC_FIRST_WAIT);
            for (;;) {
                const std::chrono::minutes period = auto_sync_cycle(data_folder, *state);
                if (sync_timing) {
                    std::this_thread::sleep_for(sync_timing->period);
                } else {
                    std::this_thread::sleep_for(period);
                }
            }
        });
        !started) {
        return started;
    }

    const TaskTiming update = task_timing(TASK_UPDATE_CHECK, UPDATE_CHECK_TIMING);
    if (auto started = start_detached([update] { run_every(update, [] { update_check_cycle(); }); }); !started) {
        return started;
    }

    const TaskTiming flush = task_timing(TASK_FREQUENCY_FLUSH, FREQUENCY_FLUSH_TIMING);
    if (auto started = start_detached([state, flush] { run_every(flush, [&] { frequency_flush_cycle(*state); }); });
        !started) {
        return started;
    }

    const TaskTiming watch = task_timing(TASK_CONFIG_WATCH, CONFIG_WATCH_TIMING);
    return start_detached([state, watch] { run_every(watch, [&] { (void)config_watch_cycle(*state); }); });
}

Result<void> spawn_log_maintenance(const fs::path& log) {
    const TaskTiming timing = task_timing(TASK_LOG_MAINTENANCE, LOG_MAINTENANCE_TIMING);
    return start_detached([log, timing] { run_every(timing, [&] { log_maintenance_cycle(log); }); });
}

}  // namespace zelm
