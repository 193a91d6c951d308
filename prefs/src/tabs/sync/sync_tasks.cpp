// The sync page's work that waits on the network: login, registration and a sync run,
// each on a thread of its own.
#include <functional>

#include "dict/storage.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "prefs_data/frequency_backup.h"
#include "prefs_data/store_frame.h"
#include "sync/account.h"
#include "sync/run.h"
#include "sync/state.h"
#include "tabs/sync/sync_page.h"
#include "tasks.h"

namespace zelm {
namespace {

// The end of a task: the block idle again with the outcome.
void finish(SyncShared& shared, std::optional<SyncSummary> summary, ui::StatusMessage message) {
    std::lock_guard lock(shared.mutex);
    shared.busy = false;
    if (summary) shared.summary = std::move(*summary);
    shared.message = std::move(message);
}

void account_task(bool registering, const std::string& server_url, const std::string& email, const std::string& password,
                  SyncShared& shared) {
    {
        std::lock_guard lock(shared.mutex);
        shared.busy = true;
        shared.message.reset();
    }
    const auto data = get_data_dir();
    const auto done = registering ? register_account(data, server_url, email, password)
                                  : login(data, server_url, email, password);
    if (done) {
        finish(shared, load_page_sync_state(), {registering ? "注册并登录成功" : "登录成功", false});
    } else {
        finish(shared, std::nullopt, {(registering ? "注册失败：" : "登录失败：") + done.error(), true});
    }
}

void sync_now_task(SyncShared& shared) {
    {
        std::lock_guard lock(shared.mutex);
        shared.busy = true;
        shared.message.reset();
    }
    const auto data = get_data_dir();
    Result<SyncReport> report = fail("");
    {
        auto store = open_storage(data / "zelm.lmdb");
        if (!store) {
            report = fail(store.error());
        } else {
            report = run_sync(data, *store);
        }
        // The store is closed before the page hears of the end.
    }
    // Read again either way: a run may have renewed or cleared the tokens.
    SyncSummary summary = load_page_sync_state();
    if (report) {
        finish(shared, std::move(summary), {"同步完成：" + format_sync_report(*report), false});
    } else {
        finish(shared, std::move(summary), {"同步失败：" + report.error(), true});
    }
}

// Marks the block busy for a task that `start` then starts; false when one runs already
// or no thread could be started.
bool start_task(SyncShared& shared, const std::function<bool()>& start) {
    {
        std::lock_guard lock(shared.mutex);
        if (shared.busy) return false;
        shared.busy = true;
        shared.message.reset();
    }
    if (start()) return true;
    std::lock_guard lock(shared.mutex);
    shared.busy = false;
    shared.message = ui::StatusMessage{"无法启动后台任务", true};
    return false;
}

std::pair<bool, std::string> outcome_of(const Result<std::string>& outcome) {
    return outcome ? std::pair{true, *outcome} : std::pair{false, outcome.error()};
}

const platform::FileDialogRequest BACKUP_DIALOG{"", {{"JSON", {"json"}}}, "user_freq.json"};

}  // namespace

SyncSummary load_page_sync_state() {
    const SyncState stored = load_sync_state(get_data_dir());
    SyncSummary summary;
    if (stored.last_sync_at > 0) summary.last_sync_at = stored.last_sync_at;
    summary.email = stored.email;
    summary.access_token = stored.access_token;
    return summary;
}

std::string format_last_sync_time(std::optional<std::int64_t> last_sync_at) {
    if (!last_sync_at) return "（从未）";
    const auto now = static_cast<std::int64_t>(platform::unix_now_secs());
    // A time ahead of the clock (another device's, or a clock set back) reads as now.
    const std::int64_t d = now > *last_sync_at ? now - *last_sync_at : 0;
    if (d < 60) return std::to_string(d) + " 秒前";
    if (d < 3600) return std::to_string(d / 60) + " 分钟前";
    if (d < 86400) return std::to_string(d / 3600) + " 小时前";
    return std::to_string(d / 86400) + " 天前";
}

std::pair<bool, std::string> export_backup_with_dialog() {
    const auto path = platform::file_dialogs().save_file(BACKUP_DIALOG);
    if (!path) return {false, "已取消"};
    return outcome_of(export_user_frequency(*path));
}

std::pair<bool, std::string> import_backup_with_dialog() {
    platform::FileDialogRequest request = BACKUP_DIALOG;
    request.default_name.clear();
    const auto path = platform::file_dialogs().open_file(request);
    if (!path) return {false, "已取消"};
    return outcome_of(import_frequency_backup(*path));
}

bool spawn_login(std::string server_url, std::string email, std::string password, std::shared_ptr<SyncShared> shared) {
    return start_task(*shared, [&] {
        return spawn_task([server_url, email, password, shared] { account_task(false, server_url, email, password, *shared); });
    });
}

bool spawn_register(std::string server_url, std::string email, std::string password, std::shared_ptr<SyncShared> shared) {
    return start_task(*shared, [&] {
        return spawn_task([server_url, email, password, shared] { account_task(true, server_url, email, password, *shared); });
    });
}

bool spawn_sync_now(std::shared_ptr<SyncShared> shared) {
    return start_task(*shared, [&] { return spawn_task([shared] { sync_now_task(*shared); }); });
}

}  // namespace zelm
