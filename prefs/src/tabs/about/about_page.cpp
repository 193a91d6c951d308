/*
 * Draws the page frame by frame and runs the update check beside it. The window's thread and the
 * check's task meet only in UpdateCheckState: the task writes its result there under the mutex,
 * and each frame draws from a copy taken under the same mutex. A manifest in that copy passes
 * through offered_release, and only a newer release brings up the upgrade rows. From there a click
 * leads to a confirmation, and that leads either to the updater service or to a download address
 * in the browser. The upgrade and confirmation fields belong to the window's thread and need no
 * lock.
 */
#include "tabs/about/about_page.h"

#include <cmath>
#include <compare>
#include <tuple>

#include "config/accessors.h"
#include "download/downloader.h"
#include "download/http_text.h"
#include "imgui.h"
#include "platform/opener.h"
#include "sync/server_address.h"
#include "tabs/sync/sync_page.h"
#include "tasks.h"
#include "theme.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

using namespace ui::layout;

// Shown between the first click and the actual request, while nothing has started yet and a
// frequency backup can still be exported or the upgrade cancelled.
constexpr std::string_view WARNING =
    "升级后头一次启动会整理词库：学习记录（词频）照样保留，五笔码拼起来的学句、编码不合五笔规则的导入词会清掉，"
    "原词库留底一周。稳妥起见先导出词频备份，有问题可以在「同步与备份」里导入。";

// One frame's view of UpdateCheckState without its mutex, so that drawing holds no lock and the
// frame sees one consistent state even if the check ends meanwhile.
struct CheckCopy {
    bool check_running = false;
    std::optional<AppUpdateManifest> manifest;
    std::optional<ui::StatusMessage> result_line;
};

CheckCopy copy_of(UpdateCheckState& check) {
    std::lock_guard lock(check.mutex);
    return CheckCopy{check.check_running, check.manifest, check.result_line};
}

// The badge (a 56-point square in the accent colour with 岚 in white), then the name,
// the version and the tag line, one under the other 3 apart: one item of its own drawing.
void identity_block() {
    const Palette& p = active_palette();
    // Needs a name of its own: the lines below hold string views, and a view of a temporary string
    // would dangle by the time it is drawn.
    const std::string version = "版本 " + std::string(CURRENT_VERSION);
    const struct {
        std::string_view text;
        float size;
        Rgba colour;
    } lines[] = {
        {"泽岚输入法", 20.0f, p.text},
        {version, SMALL_SIZE, p.hint_text},
        {"五笔、拼音、混打，macOS 与 Windows 通用", SMALL_SIZE, p.hint_text},
    };
    constexpr float SIDE = 56.0f, GAP = 6.0f, LINE_GAP = 3.0f;
    float text_w = 0, text_h = 0;
    for (const auto& line : lines) {
        const ImVec2 size = text_size(line.text, line.size, 0);
        text_w = std::max(text_w, size.x);
        text_h += size.y;
    }
    // Three lines have two gaps between them. The same sizes and gap are used again when drawing,
    // so a change here must be made in both loops.
    text_h += LINE_GAP * 2;
    const ImVec2 block(SIDE + GAP + text_w, std::max(SIDE, text_h));
    const ImVec2 pos = place(block);
    if (!add_item(pos, block, 0)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The lower of badge and text is centred against the taller. With text 50 high the block is
    // 56, the badge starts at 0 and the text at 3; with text 62 high the block is 62, the badge
    // starts at 3 and the text at 0.
    const ImVec2 square_at(pos.x, pos.y + (block.y - SIDE) / 2);
    draw->AddRectFilled(square_at, ImVec2(square_at.x + SIDE, square_at.y + SIDE), ui::colour(p.accent), 14.0f);
    const ImVec2 glyph = text_size("岚", 32.0f, 0);
    draw_text(ImVec2(std::floor(square_at.x + (SIDE - glyph.x) / 2), std::floor(square_at.y + (SIDE - glyph.y) / 2)), "岚",
              32.0f, ui::colour(WHITE), 0);
    float y = pos.y + (block.y - text_h) / 2;
    const float x = pos.x + SIDE + GAP;
    for (const auto& line : lines) {
        const ImVec2 size = text_size(line.text, line.size, 0);
        draw_text(ImVec2(x, y), line.text, line.size, ui::colour(line.colour), 0);
        if (ui::probing()) ui::probe_add(ui::ProbeItem{ui::ProbeKind::Text, std::string(line.text), x, y, size.x, size.y});
        y += size.y + LINE_GAP;
    }
}

void version_card() {
    ui::card_section("", [](ui::SectionBody&) {
        // One row as high as the badge, so that the button stands at its middle.
        open_row(ui::Flow::Right, false, region_right(), 56.0f);
        identity_block();
        ui::right_to_left([] {
            if (ui::button("访问官网", {ui::ButtonLook::Plain, false, "open-site"})) platform::open_url(product_site_url());
        });
        close_row();
    });
}

// Items 5 to 8 of the 更新 card, for the release on offer.
void new_release_part(AboutPageState& state, ui::SectionBody& body, const AppReleaseInfo& release) {
    const Palette& p = active_palette();
    const std::string address = download_address(release);
    const bool present = updater_present();
    ui::section_row(body, "新版本 " + release.version, release.release_date, [&] {
        // The button gives way to the confirmation or to the outcome lines, so a second request
        // cannot start from here while one is shown. Retrying after a failure is left to
        // draw_upgrade_outcome.
        if (state.upgrade.kind != UpgradeView::Kind::NotRequested || state.confirm_pending) return;
        if (ui::button(present ? "立即升级" : "前往下载", {ui::ButtonLook::Accent, false, "upgrade"})) {
            state.confirm_pending = true;
            // Drops the result of an export made in an earlier confirmation, which would otherwise
            // show up again under the new one.
            state.backup_message.reset();
        }
    });
    if (state.confirm_pending) {
        ui::label(WARNING, ui::TextStyle{SMALL_SIZE, p.hint_text, true});
        ui::horizontal([&] {
            if (ui::button("导出词频备份…", {ui::ButtonLook::Plain, false, "upgrade-backup"})) {
                std::tie(state.backup_ok, state.backup_message) = export_backup_with_dialog();
            }
            if (ui::button("继续升级", {ui::ButtonLook::Accent, false, "upgrade-go"})) {
                state.confirm_pending = false;
                // Without the updater's program file the upgrade stays NotRequested: the browser
                // opens the address, and the first button is offered again once the confirmation
                // is gone.
                if (present) {
                    start_updater_service(state);
                } else {
                    platform::open_url(address);
                }
            }
            if (ui::button("取消", {ui::ButtonLook::Plain, false, "upgrade-cancel"})) state.confirm_pending = false;
        });
        if (state.backup_message) ui::status_line(ui::StatusMessage{*state.backup_message, !state.backup_ok});
    }
    if (state.upgrade.kind != UpgradeView::Kind::NotRequested) draw_upgrade_outcome(state, address);
    if (!release.release_notes.empty()) ui::label(release.release_notes, ui::TextStyle{SMALL_SIZE, p.hint_text, true});
}

void update_card(AboutPageState& state, const CheckCopy& copy) {
    ui::card_section("更新", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "自动检查更新", "", state.auto_check_update)) {
            (void)set_auto_check_update(state.auto_check_update);
        }
        ui::section_row(body, "检查更新", "", [&] {
            ui::disabled_scope(copy.check_running, [&] {
                if (ui::button("立即检查", {ui::ButtonLook::Plain, false, "check-now"})) spawn_update_check(state.check);
            });
            if (copy.check_running) ui::spinner();
        });
        if (copy.result_line) ui::status_line(*copy.result_line);
        // The manifest is that of the last check that read a usable one. A later failed check
        // changes only the result line, so the release found before stays on offer below the
        // error.
        if (!copy.manifest) return;
        if (const AppReleaseInfo* release = offered_release(*copy.manifest)) new_release_part(state, body, *release);
    });
}

}  // namespace

// The order of the tests matters: null first, then the version text, and only a valid text reaches
// version_order. An equal or older version gives none.
const AppReleaseInfo* offered_release(const AppUpdateManifest& manifest) {
    const AppReleaseInfo* release = pick_release(manifest);
    if (release == nullptr || !is_valid_version_text(release->version)) return nullptr;
    if (version_order(release->version, CURRENT_VERSION) != std::strong_ordering::greater) return nullptr;
    return release;
}

std::string download_address(const AppReleaseInfo& release) {
    // The manifest comes from the network: only an official download is handed to the
    // browser as it stands; anything else leads to the product site.
    if (release.downloads.exe && release.downloads.exe->url.starts_with(official_download_prefix())) {
        return release.downloads.exe->url;
    }
    return product_site_url();
}

// The flag is set before the task starts, so of two quick calls only one gets past the test. The
// lock is released before spawn_task, because the task takes the same mutex. The task holds its
// own shared_ptr, which keeps the state alive if the page goes away first. False is also returned
// when the task cannot start; the flag is then taken back, or the button would stay disabled.
bool spawn_update_check(std::shared_ptr<UpdateCheckState> check) {
    {
        std::lock_guard lock(check->mutex);
        if (check->check_running) return false;
        check->check_running = true;
    }
    if (spawn_task([check] { check_update_task(*check); })) return true;
    std::lock_guard lock(check->mutex);
    check->check_running = false;
    check->result_line = ui::StatusMessage{"检查失败：无法启动后台任务", true};
    return false;
}

// Sets the flag itself too, so it also works when called without spawn_update_check. The download
// runs with the mutex free, since copy_of takes it in every frame and the window would otherwise
// stand still for as long as the network takes. The second lock is held to the end, so the page
// sees the flag, the line and the manifest change together.
void check_update_task(UpdateCheckState& check) {
    {
        std::lock_guard lock(check.mutex);
        check.check_running = true;
    }
    const Downloader downloader = new_downloader(default_download_settings());
    auto manifest = fetch_app_update_manifest(downloader);
    std::lock_guard lock(check.mutex);
    check.check_running = false;
    if (!manifest) {
        check.result_line = ui::StatusMessage{"检查失败：" + manifest.error().text, true};
        return;
    }
    const AppReleaseInfo* release = pick_release(*manifest);
    const std::string version = release ? release->version : std::string(CURRENT_VERSION);
    if (release && !is_valid_version_text(release->version)) {
        // A version the updater cannot read is never offered, nor taken for "up to date".
        check.result_line = ui::StatusMessage{"检查失败：更新清单格式不对", true};
        return;
    }
    if (offered_release(*manifest)) {
        check.result_line =
            ui::StatusMessage{"发现新版本 " + version + " (当前 " + std::string(CURRENT_VERSION) + ")", false};
    } else {
        check.result_line = ui::StatusMessage{"当前已是最新版 (" + std::string(CURRENT_VERSION) + ")", false};
    }
    // Moved last, because the release pointer and offered_release above still read from this
    // manifest.
    check.manifest = std::move(*manifest);
}

AboutPageState about_page_state_new() {
    AboutPageState state;
    state.auto_check_update = get_auto_check_update();
    return state;
}

void about_page(AboutPageState& state) {
    version_card();
    if (state.auto_check_update && !state.auto_check_started) {
        // Set before the call and whatever it returns, so a failed start is not tried again in
        // every frame. Switching the setting on later still starts the one automatic check, in the
        // next frame.
        state.auto_check_started = true;
        spawn_update_check(state.check);
    }
    poll_update_status(state);
    // Taken after the automatic check may have started: its running flag is already set by then,
    // so this same frame disables the button and shows the spinner.
    const CheckCopy copy = copy_of(*state.check);
    update_card(state, copy);
    ui::label("感谢使用泽岚输入法", ui::TextStyle{SMALL_SIZE, active_palette().hint_text, false});
}

}  // namespace zelm
