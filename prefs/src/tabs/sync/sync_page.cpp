/*
 * Draws the sync page each frame from two sources: the page's own editable fields and a copy of
 * the block that the background threads write. sync_page takes that copy under the mutex, picks
 * the sections by whether an access token is held, and hands the copy on. A click either starts a
 * task through a spawner, which reports in the shared block, or does its work at once on this
 * thread. What a click changes in the block shows from the next frame, when a new copy is taken.
 */
#include "tabs/sync/sync_page.h"

#include <array>
#include <string_view>

#include "config/accessors.h"
#include "platform/path_text.h"
#include "prefs_data/store_frame.h"
#include "sync/account.h"
#include "sync/server_address.h"
#include "sync/state.h"
#include "theme.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

constexpr float INPUT_WIDTH = 260.0f;
constexpr float INTERVAL_WIDTH = 120.0f;

struct Interval {
    std::int32_t minutes;
    std::string_view text;
};
constexpr std::array<Interval, 4> INTERVALS = {{{5, "5 分钟"}, {15, "15 分钟"}, {30, "30 分钟"}, {60, "1 小时"}}};

// What the combo shows closed: the stored value's entry, "30 分钟" for any other value
// (which stays stored until an entry is chosen).
std::string_view interval_text(std::int32_t minutes) {
    for (const auto& i : INTERVALS) {
        if (i.minutes == minutes) return i.text;
    }
    // A stored 45 ends here: the closed combo reads "30 分钟", yet no option is passed as selected,
    // because the options compare with the stored 45.
    return "30 分钟";
}

// One frame's view of SyncShared. It holds values, so a task that finishes during drawing cannot
// change what the sections see.
struct SyncCopy {
    SyncSummary summary;
    std::optional<ui::StatusMessage> message;
    bool busy = false;
};

// The outcome is (ok, text) while the message keeps an error flag, hence the negation. The
// argument is complete before the lock is taken, so an open dialog does not hold the mutex against
// a finishing task.
void set_message(SyncPageState& state, std::pair<bool, std::string> outcome) {
    std::lock_guard lock(state.shared->mutex);
    state.shared->message = ui::StatusMessage{std::move(outcome.second), !outcome.first};
}

void account_section(SyncPageState& state, const SyncCopy& copy) {
    ui::card_section("账户", [&](ui::SectionBody& body) {
        ui::section_row(body, "已登录", copy.summary.email, [&] {
            if (ui::button("退出登录", {ui::ButtonLook::Plain, false, "logout"})) {
                // Written whole; a failure to write it is not the user's to fix here.
                (void)logout(get_data_dir());
                std::lock_guard lock(state.shared->mutex);
                state.shared->summary = SyncSummary{};
                state.shared->message = ui::StatusMessage{"已退出", false};
            }
        });
    });
}

void login_section(SyncPageState& state, const SyncCopy& copy) {
    ui::card_section("登录 / 注册", [&](ui::SectionBody&) {
        ui::hint_label("登录后，词频学习数据会在多台电脑间同步");
        ui::add_space(4.0f);
        ui::fitted_grid("login-form", 2, 12.0f, 10.0f, [&] {
            ui::fitted_cell([&] { ui::label("邮箱", ui::TextStyle{BODY_SIZE, std::nullopt, false}); });
            ui::fitted_cell([&] { ui::with_row_label("邮箱", [&] { ui::input_text("email", state.email, INPUT_WIDTH); }); });
            ui::fitted_cell([&] { ui::label("密码", ui::TextStyle{BODY_SIZE, std::nullopt, false}); });
            ui::fitted_cell([&] {
                ui::with_row_label("密码", [&] { ui::input_text("password", state.password, INPUT_WIDTH, {}, true); });
            });
        });
        ui::add_space(4.0f);
        // The spawner tests busy again under the mutex, since this copy may be older than the
        // block.
        const bool enabled = !copy.busy && !state.email.empty() && !state.password.empty();
        ui::horizontal([&] {
            ui::disabled_scope(!enabled, [&] {
                if (ui::button("登录", {ui::ButtonLook::Accent, false, "login"})) {
                    // The strings are passed by value, so later typing does not reach the thread.
                    // The result can be ignored: when no thread starts, the spawner leaves an
                    // error message in the block.
                    spawn_login(state.server_url, state.email, state.password, state.shared);
                }
                if (ui::button("注册新账户", {ui::ButtonLook::Plain, false, "register"})) {
                    spawn_register(state.server_url, state.email, state.password, state.shared);
                }
            });
            if (copy.busy) ui::spinner(INTERACT_HEIGHT);
        });
    });
}

void frequency_section(SyncPageState& state, const SyncCopy& copy) {
    ui::card_section("同步", [&](ui::SectionBody& body) {
        ui::section_row(body, "词频同步", "上次同步：" + format_last_sync_time(copy.summary.last_sync_at), [&] {
            ui::disabled_scope(copy.busy, [&] {
                if (ui::button("立即同步", {ui::ButtonLook::Accent, false, "sync-now"})) spawn_sync_now(state.shared);
            });
            if (copy.busy) ui::spinner(INTERACT_HEIGHT);
        });
        // switch_row has already flipped state.auto_sync when it returns true, and it does so only
        // on a click, so the setting is not written on every frame.
        if (ui::switch_row(body, "自动同步", "在后台定时同步词频", state.auto_sync)) (void)set_auto_sync(state.auto_sync);
        ui::section_row(body, "同步间隔", "", [&] {
            // Kept to write the setting only on a real change; choosing the entry already stored
            // writes nothing.
            const std::int32_t before = state.sync_interval_minutes;
            ui::disabled_scope(!state.auto_sync, [&] {
                ui::combo("sync_interval", INTERVAL_WIDTH, interval_text(state.sync_interval_minutes), [&] {
                    for (const auto& i : INTERVALS) {
                        if (ui::option(i.text, i.minutes == state.sync_interval_minutes)) state.sync_interval_minutes = i.minutes;
                    }
                });
            });
            if (state.sync_interval_minutes != before) (void)set_sync_interval_minutes(state.sync_interval_minutes);
        });
    });
}

void backup_section(SyncPageState& state) {
    ui::card_section("备份", [&](ui::SectionBody& body) {
        ui::section_row(body, "用户词频", "导入时与本地取较大值合并，输入法重启后新值参与排序", [&] {
            // The dialogs and the store work run here, on the window's thread: the window
            // waits for them as for any dialog.
            if (ui::button("从 JSON 导入…", {ui::ButtonLook::Plain, false, "backup-import"})) {
                set_message(state, import_backup_with_dialog());
            }
            if (ui::button("导出…", {ui::ButtonLook::Plain, false, "backup-export"})) {
                set_message(state, export_backup_with_dialog());
            }
        });
    });
}

void server_section(SyncPageState& state, bool logged_in) {
    ui::card_section("服务器", [&](ui::SectionBody& body) {
        ui::section_row(body, "同步服务器", logged_in ? "改地址需重新登录后才生效" : "",
                        [&] { ui::input_text("server-url", state.server_url, INPUT_WIDTH); });
    });
}

}  // namespace

SyncPageState sync_page_state_new() {
    SyncPageState state;
    state.server_url = default_sync_server_url();
    state.email = load_sync_state(get_data_dir()).email;
    // Shared ownership keeps the block alive for a detached thread that outlasts the page state.
    // No task has it yet, so the summary is filled in without the lock.
    state.shared = std::make_shared<SyncShared>();
    state.shared->summary = load_page_sync_state();
    state.sync_interval_minutes = get_sync_interval_minutes();
    state.auto_sync = get_auto_sync();
    return state;
}

void sync_page(SyncPageState& state) {
    SyncCopy copy;
    {
        // Held for the copy alone: the click handlers in the sections lock the same mutex, and one
        // thread must not lock a std::mutex twice.
        std::lock_guard lock(state.shared->mutex);
        copy = SyncCopy{state.shared->summary, state.shared->message, state.shared->busy};
    }
    const bool logged_in = !copy.summary.access_token.empty();
    if (logged_in) {
        account_section(state, copy);
        frequency_section(state, copy);
    } else {
        login_section(state, copy);
    }
    backup_section(state);
    server_section(state, logged_in);
    if (copy.message) ui::status_line(*copy.message);
}

}  // namespace zelm
