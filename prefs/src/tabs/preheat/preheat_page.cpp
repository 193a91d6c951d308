/*
 * Draws the preheat page and exchanges requests and reports with the server through files in the
 * data folder. Each frame first runs preheat_timing_step, which decides from the stored times
 * whether to write a request or read the report again. shown_snapshot then drops a report that is
 * too old, and the status text and count rows are built from what remains. One monotonic time
 * serves all interval checks of a frame, while the age of a report is measured in Unix time.
 */
#include "tabs/preheat/preheat_page.h"

#include <chrono>
#include <cstdio>

#include "config/accessors.h"
#include "prefs_data/preheat_exchange.h"
#include "prefs_data/store_frame.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

using namespace std::chrono_literals;
using Time = PreheatPageState::Time;

constexpr auto REENTRY_GAP = 1s;          // a longer pause between frames enters the page afresh
constexpr std::int64_t REQUEST_EVERY_SECS = 2;
constexpr auto READ_EVERY = 500ms;
constexpr std::int64_t GRACE_SECS = 3;
constexpr std::uint64_t FRESH_SECS = 5;
constexpr double REDRAW_EVERY_SECS = 0.5;

// Drops the fraction, so 1.9 s counts as 1 and a limit of 2 is met only after two full seconds.
std::int64_t whole_seconds(Time::duration d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }

void count_row(ui::SectionBody& body, std::string_view label, const std::string& value) {
    ui::section_row(body, label, "", [&] { ui::label(value, ui::TextStyle{BODY_SIZE, active_palette().text, false}); });
}

}  // namespace

PreheatPageState preheat_page_state_new() {
    PreheatPageState s;
    s.entered_at = platform::monotonic_now();
    s.preheat_enabled = get_preheat_enabled();
    return s;
}

void preheat_timing_step(PreheatPageState& s, const std::filesystem::path& data_dir, Time now) {
    if (!s.last_frame_at || now - *s.last_frame_at > REENTRY_GAP) {
        s.entered_at = now;
        // Forgetting the last request makes the test below send one in this same frame, without
        // waiting out the interval.
        s.requested_at.reset();
    }
    // Must follow the gap test, which needs the time of the previous frame.
    s.last_frame_at = now;
    if (!s.requested_at || whole_seconds(now - *s.requested_at) >= REQUEST_EVERY_SECS) {
        // Never turns a waiting "repreheat" into a mere "status".
        write_preheat_request(data_dir, false);
        s.requested_at = now;
    }
    if (!s.read_at || now - *s.read_at >= READ_EVERY) {
        s.snapshot = read_preheat_status(data_dir);
        s.read_at = now;
    }
}

const PreheatSnapshot* shown_snapshot(const PreheatPageState& s, std::uint64_t unix_now) {
    if (!s.snapshot) return nullptr;
    // The times are unsigned: with a report from 105 read at 100, plain subtraction would wrap to
    // a huge age and hide it, so the age becomes 0.
    const std::uint64_t age = unix_now > s.snapshot->updated_at ? unix_now - s.snapshot->updated_at : 0;
    // A report aged 5 s is shown and one aged 6 s is not. The pointer leads into the state and
    // holds only until the snapshot is next replaced.
    return age <= FRESH_SECS ? &*s.snapshot : nullptr;
}

bool within_grace(const PreheatPageState& s, Time now) { return whole_seconds(now - s.entered_at) < GRACE_SECS; }

std::string preheat_status_text(const PreheatSnapshot* shown, bool grace) {
    if (!shown) {
        return grace ? "正在向输入法获取状态…"
                     : "输入法没有回应：可能还没运行。在任意应用里切换到泽岚后，这里会自动刷新";
    }
    // Tested before enabled, so a running load is named whether or not preheating is switched on.
    if (shown->is_preheating) return shown->status_text + "（正在加载…）";
    if (shown->enabled) return shown->status_text;
    return shown->status_text + "（预热未启用）";
}

std::string total_text(std::uint64_t total_count, double memory_mb) {
    char memory[64];
    // The count is exact and only the memory is rounded: 1200 and 3.14159 give "1200 条，3.1 MB".
    std::snprintf(memory, sizeof memory, "%.1f", memory_mb);
    return std::to_string(total_count) + " 条，" + memory + " MB";
}

void refresh_preheat_status(PreheatPageState& s, const std::filesystem::path& data_dir, Time now) {
    write_preheat_request(data_dir, false);
    s.requested_at = now;
}

void preheat_page(PreheatPageState& state) {
    const std::filesystem::path data_dir = get_data_dir();
    const Time now = platform::monotonic_now();
    preheat_timing_step(state, data_dir, now);
    // The page waits on the server's files: it keeps drawing without input.
    ui::request_repaint_after(REDRAW_EVERY_SECS);

    ui::card_section("", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "后台预热",
                           "输入法启动后，在后台把用户词频、常用字词频和五笔常用编码读进内存，首次输入不卡",
                           state.preheat_enabled)) {
            (void)set_preheat_enabled(state.preheat_enabled);
            // The setting is stored first; only switching on asks for a full preheat, switching
            // off sends no request here.
            if (state.preheat_enabled) write_preheat_request(data_dir, true);
        }
    });

    const PreheatSnapshot* shown = shown_snapshot(state, platform::unix_now_secs());
    const std::string status = preheat_status_text(shown, within_grace(state, now));
    ui::card_section("状态", [&](ui::SectionBody& body) {
        ui::section_row(body, "当前状态", status, [&] {
            if (ui::button("重新预热")) write_preheat_request(data_dir, true);
            if (ui::button("刷新")) refresh_preheat_status(state, data_dir, now);
        });
        // Without a current report the counts are left out, and the status row alone explains why.
        if (!shown) return;
        count_row(body, "用户词频", std::to_string(shown->user_freq_count) + " 条");
        count_row(body, "静态词频", std::to_string(shown->static_freq_count) + " 条");
        count_row(body, "五笔常用编码",
                  std::to_string(shown->wubi_hot_code_count) + " 码 / " + std::to_string(shown->wubi_hot_entry_count) +
                      " 条");
        count_row(body, "合计", total_text(shown->total_count, shown->memory_mb));
    });
}

}  // namespace zelm
