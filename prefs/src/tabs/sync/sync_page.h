#pragma once
// The 同步与备份 page: the sync account (log in, register, log out), a sync run, the
// automatic sync of zelm-server and its interval, the backup of the user's word
// frequencies as JSON, and the sync server's address for the next login. Logins,
// registrations and sync runs run on detached threads that meet the page in SyncShared;
// the backups and the logout run on the window's thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ui/blocks.h"

namespace zelm {

// What the page shows of sync_state.json.
struct SyncSummary {
    std::optional<std::int64_t> last_sync_at;  // lastSyncAt when above 0
    std::string email;
    std::string access_token;  // non-empty: logged in

    bool operator==(const SyncSummary&) const = default;
};

// The block the page and its tasks share, behind its mutex.
struct SyncShared {
    std::mutex mutex;
    SyncSummary summary;
    std::optional<ui::StatusMessage> message;
    bool busy = false;
};

struct SyncPageState {
    std::string server_url;
    std::string email;
    std::string password;
    std::shared_ptr<SyncShared> shared;
    std::int32_t sync_interval_minutes = 30;
    bool auto_sync = false;
};

SyncPageState sync_page_state_new();
void sync_page(SyncPageState& state);

// The page's view of sync_state.json in the data folder; never fails.
SyncSummary load_page_sync_state();

// "（从未）" without a time; else how long ago, by the clock now: "{} 秒前", "{} 分钟前",
// "{} 小时前" or "{} 天前" (whole units, rounded down; a time in the future counts as now).
std::string format_last_sync_time(std::optional<std::int64_t> last_sync_at);

// The backup of the user's word frequencies through the save dialog, and its import
// through the open dialog: (ok, text); a cancelled dialog gives (false, "已取消").
std::pair<bool, std::string> export_backup_with_dialog();
std::pair<bool, std::string> import_backup_with_dialog();

// The spawners. Each marks the block busy at once (so the frame of the click already
// shows it and a second click starts nothing) and starts its task on a detached thread;
// false when a task runs already.
bool spawn_login(std::string server_url, std::string email, std::string password, std::shared_ptr<SyncShared> shared);
bool spawn_register(std::string server_url, std::string email, std::string password, std::shared_ptr<SyncShared> shared);
bool spawn_sync_now(std::shared_ptr<SyncShared> shared);

}  // namespace zelm
