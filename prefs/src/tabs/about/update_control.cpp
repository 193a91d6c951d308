// The upgrade, from the request to the updater service until its run has ended: all on
// the window's thread, following the run only through update/status.json in the program
// folder, which the service replaces at every phase.
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "tabs/about/about_page.h"
#include "text_format.h"
#include "theme.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

// The interval at which the window is asked to wake. The 500 ms limit in poll_update_status is the
// same interval, so change both together.
constexpr double POLL_SECONDS = 0.5;
constexpr std::uint64_t NO_ANSWER_SECONDS = 20;

// The phases that end a run and stop the polling. A phase not named here is taken as work in
// progress and drawn with a spinner.
bool is_final(const std::string& phase) { return phase == "uptodate" || phase == "failed" || phase == "done"; }

std::filesystem::path status_file() { return platform::program_folder() / "update" / "status.json"; }

// A record of this request: readable, and written no earlier than the request.
std::optional<updater::Status> fresh_status(std::uint64_t request_at) {
    auto bytes = platform::read_file(status_file());
    if (!bytes) return std::nullopt;
    auto status = updater::read_status(*bytes);
    // A record from the request's own second counts: for a request at 1000, one written at 999 is
    // dropped and one at 1000 accepted. A missing, unreadable or stale record all look the same to
    // the caller.
    if (!status || status->updated_at < request_at) return std::nullopt;
    return std::move(*status);
}

void draw_progress(const updater::Status& status) {
    const Palette& p = active_palette();
    ui::horizontal([&] {
        ui::spinner();
        ui::label(status.message, ui::TextStyle{BODY_SIZE, p.text, false});
    });
    // A total of 0 gives no bar and would divide by zero. 30 of 120 gives 0.25 and a label of 25%;
    // 150 of 120 is held at 1.
    if (status.phase == "downloading" && status.total != 0) {
        const float f = std::min(1.0f, static_cast<float>(status.done) / static_cast<float>(status.total));
        ui::progress_bar(f, ui::available_width(), no_decimals(f * 100.0) + "%");
    }
}

}  // namespace

bool updater_present() {
    std::error_code ec;
    // With the error code, a failed lookup reads as "not there" instead of throwing.
    return std::filesystem::exists(platform::program_file("zelm-updater"), ec);
}

void start_updater_service(AboutPageState& state) {
    const std::uint64_t now = platform::unix_now_secs();
    // The clock counts whole seconds, so time alone cannot tell a quick retry from the run before.
    // If the last record shown is from second 1000 and it is still 1000, the request is dated 1001
    // and the old record no longer passes fresh_status.
    std::uint64_t request_at = now;
    // A record of the run before (say a failure in this very second) must not count for
    // the new request.
    if (state.upgrade.kind == UpgradeView::Kind::Reported) request_at = std::max(now, state.upgrade.status.updated_at + 1);
    const auto started = platform::start_service("ZelmUpdater");
    // A service that already runs counts as started: its records are then followed like those of a
    // new run.
    if (started && (*started == 0 || *started == platform::SERVICE_ALREADY_RUNNING)) {
        state.upgrade = UpgradeView{UpgradeView::Kind::Requested, {}};
    } else {
        // A failed start is put in the form of a failed run, so the page shows the same message
        // and retry button. "failed" is final, so nothing is polled for it.
        updater::Status failed;
        failed.phase = "failed";
        failed.message = started ? "升级服务启动不了（错误 " + std::to_string(*started) + "）" : started.error();
        failed.updated_at = request_at;
        state.upgrade = UpgradeView{UpgradeView::Kind::Reported, std::move(failed)};
    }
    state.request_at = request_at;
    // Lets the next poll read at once instead of waiting out the interval of an earlier run.
    state.last_poll.reset();
}

void poll_update_status(AboutPageState& state) {
    if (state.upgrade.kind == UpgradeView::Kind::NotRequested) return;
    if (state.upgrade.kind == UpgradeView::Kind::Reported && is_final(state.upgrade.status.phase)) return;
    const auto now = std::chrono::steady_clock::now();
    // Runs in every frame, but reads the file at most twice a second. The repaint is asked for
    // even when the read is skipped, because an idle window draws no frames and the polling would
    // stop.
    if (state.last_poll && now - *state.last_poll < std::chrono::milliseconds(500)) {
        ui::request_repaint_after(POLL_SECONDS);
        return;
    }
    state.last_poll = now;
    if (auto status = fresh_status(state.request_at)) {
        state.upgrade = UpgradeView{UpgradeView::Kind::Reported, std::move(*status)};
        // "done" is final: polling stops here, so the server is started once.
        if (state.upgrade.status.phase == "done") {
            platform::start_program_through_shell(platform::program_file("zelm-server"));
        }
    } else {
        // Without a fresh record the view goes back to waiting, even if an earlier poll had one,
        // and polling continues.
        state.upgrade = UpgradeView{UpgradeView::Kind::Requested, {}};
    }
    ui::request_repaint_after(POLL_SECONDS);
}

void draw_upgrade_outcome(AboutPageState& state, const std::string& download_address) {
    const Palette& p = active_palette();
    switch (state.upgrade.kind) {
        case UpgradeView::Kind::NotRequested: return;
        case UpgradeView::Kind::Requested:
            // For a request at 1000, the spinner shows through 1020 and this message from 1021.
            // Polling goes on behind it, so a late record still replaces the message.
            if (platform::unix_now_secs() > state.request_at + NO_ANSWER_SECONDS) {
                ui::status_line(ui::StatusMessage{"升级服务没有回应，请改用下载安装", true});
                if (ui::button("前往下载", {ui::ButtonLook::Plain, false, "upgrade-download"})) platform::open_url(download_address);
            } else {
                ui::horizontal([&] {
                    ui::spinner();
                    ui::label("正在请求升级…", ui::TextStyle{SMALL_SIZE, p.hint_text, false});
                });
            }
            return;
        case UpgradeView::Kind::Reported: break;
    }
    // Refers into state.upgrade, which the retry button below replaces; do not read it after that
    // call.
    const updater::Status& status = state.upgrade.status;
    if (status.phase == "uptodate") {
        ui::status_line(ui::StatusMessage{"已是最新版本", false});
    } else if (status.phase == "failed") {
        ui::status_line(ui::StatusMessage{"升级没有完成：" + status.message, true});
        ui::horizontal([&] {
            if (ui::button("重试", {ui::ButtonLook::Plain, false, "upgrade-retry"})) start_updater_service(state);
            if (ui::button("前往下载", {ui::ButtonLook::Plain, false, "upgrade-download"})) platform::open_url(download_address);
        });
    } else if (status.phase == "done") {
        ui::status_line(ui::StatusMessage{"已升级到 " + status.version + "，重新打开偏好设置后生效", false});
        if (ui::button("重新打开偏好设置", {ui::ButtonLook::Accent, false, "relaunch"})) {
            relaunch_on_about([] { std::_Exit(0); });
        }
    } else {
        draw_progress(status);
    }
}

void relaunch_on_about(const std::function<void()>& end) {
    const auto self = platform::own_program_file();
    if (!self) return;
    // The new process is started before this one ends, so a failed start leaves the window open.
    // first_tab turns these arguments into Tab::About.
    if (platform::spawn_detached(*self, {"--tab", "about"})) end();
}

}  // namespace zelm
