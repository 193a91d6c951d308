// The page 预热 against a real config.json and the two exchange files in the data folder,
// on clocks the test moves: the timing of requests and reads (one request per 2 s, a read
// per 0.5 s, re-entry after more than 1 s), a waiting "repreheat" kept, the status texts
// (3 s grace, 5 s freshness), the count rows and the memory in one decimal, the switch and
// the two buttons, and a damaged report.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tabs/preheat/preheat_page.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Time = PreheatPageState::Time;
using Writes = PageFixture::Writes;

// The clocks of the page: monotonic time and Unix seconds, both moved by the test.
Time g_mono = Time{} + 1000s;
std::uint64_t g_unix = 1'700'000'000;
Time mono_source() { return g_mono; }
std::uint64_t unix_source() { return g_unix; }

class Clocks {
public:
    Clocks() {
        g_mono = Time{} + 1000s;
        g_unix = 1'700'000'000;
        platform::set_monotonic_source_for_tests(&mono_source);
        platform::set_unix_now_secs_source_for_tests(&unix_source);
    }
    ~Clocks() {
        platform::set_monotonic_source_for_tests(nullptr);
        platform::set_unix_now_secs_source_for_tests(nullptr);
    }
    Clocks(const Clocks&) = delete;
    Clocks& operator=(const Clocks&) = delete;
    // Both clocks on by `d` (Unix time in whole seconds of the monotonic time passed).
    void advance(std::chrono::milliseconds d) {
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(g_mono.time_since_epoch()).count();
        g_mono += d;
        const auto after = std::chrono::duration_cast<std::chrono::seconds>(g_mono.time_since_epoch()).count();
        g_unix += static_cast<std::uint64_t>(after - before);
    }
};

std::string request_file(const fs::path& dir) {
    return platform::read_file(dir / "preheat_request").value_or("<none>");
}

std::string snapshot_json(std::uint64_t updated_at, bool enabled = true, bool preheating = false,
                          const std::string& text = "已就绪", double memory = 12.345) {
    return R"({"enabled": )" + std::string(enabled ? "true" : "false") + R"(, "status_text": ")" + text +
           R"(", "is_preheating": )" + (preheating ? "true" : "false") +
           R"(, "user_freq_count": 1200, "static_freq_count": 6000, "wubi_hot_code_count": 300,
              "wubi_hot_entry_count": 900, "total_count": 8100, "memory_mb": )" +
           std::to_string(memory) + R"(, "updated_at": )" + std::to_string(updated_at) + "}";
}

void write_status(const fs::path& dir, const std::string& json) {
    ASSERT_TRUE(platform::replace_file(dir / "preheat_status.json", json));
}

TEST(PreheatPage, TimingOfRequestsAndReads) {
    Clocks clocks;
    PageFixture data;
    data.start_with_config("{}");
    const fs::path dir = data.data_dir();
    PreheatPageState state = preheat_page_state_new();
    clocks.advance(100ms);  // the first frame comes a moment after the window opened
    // Each step: time passed since the step before, whether a request is written (the file
    // removed before the step tells) and whether the report is read (the report changed
    // before the step tells).
    struct Step {
        std::chrono::milliseconds after;
        bool requests;
        bool reads;
        bool enters;  // the grace period starts again
    };
    const std::vector<Step> steps = {
        {0ms, true, true, true},        // the first frame: t = 0
        {400ms, false, false, false},   // 0.4 s
        {100ms, false, true, false},    // 0.5 s: a read
        {400ms, false, false, false},   // 0.9 s
        {100ms, false, true, false},    // 1.0 s: a read
        {1000ms, true, true, false},    // 2.0 s: 2 whole seconds; a pause of exactly 1 s is no re-entry
        {900ms, false, true, false},    // 2.9 s
        {1000ms, false, true, false},   // 3.9 s: 1.9 s since the request
        {100ms, true, false, false},    // 4.0 s
        {1001ms, true, true, true},     // more than 1 s: entered afresh, a request at once
    };
    int n = 0;
    for (const auto& step : steps) {
        clocks.advance(step.after);
        fs::remove(dir / "preheat_request");
        write_status(dir, snapshot_json(g_unix, true, false, "第" + std::to_string(n)));
        const Time entered_before = state.entered_at;
        preheat_timing_step(state, dir, g_mono);
        EXPECT_EQ(request_file(dir), step.requests ? "status" : "<none>") << "step " << n;
        ASSERT_TRUE(state.snapshot.has_value()) << "step " << n;
        EXPECT_EQ(state.snapshot->status_text == "第" + std::to_string(n), step.reads) << "step " << n;
        EXPECT_EQ(state.entered_at == g_mono && state.entered_at != entered_before, step.enters) << "step " << n;
        ++n;
    }
    // A waiting "repreheat" stays through the periodic requests.
    ASSERT_TRUE(platform::replace_file(dir / "preheat_request", "repreheat"));
    clocks.advance(2000ms);
    preheat_timing_step(state, dir, g_mono);
    EXPECT_EQ(state.requested_at, g_mono);
    EXPECT_EQ(request_file(dir), "repreheat");
    // A damaged report reads as none.
    write_status(dir, R"({"enabled": true, "status_text": )");
    clocks.advance(500ms);
    preheat_timing_step(state, dir, g_mono);
    EXPECT_FALSE(state.snapshot.has_value());
}

TEST(PreheatPage, StatusTexts) {
    struct Case {
        std::string label;
        std::optional<std::string> report;  // preheat_status.json, none: missing
        std::chrono::milliseconds since_entered;
        std::string text;
        bool counts;
    };
    const std::uint64_t now = 1'700'000'000;
    const std::vector<Case> cases = {
        {"no report in the grace period", std::nullopt, 2999ms, "正在向输入法获取状态…", false},
        {"no report after it", std::nullopt, 3000ms, "输入法没有回应：可能还没运行。在任意应用里切换到泽岚后，这里会自动刷新",
         false},
        {"a damaged report", std::string("not json"), 5000ms,
         "输入法没有回应：可能还没运行。在任意应用里切换到泽岚后，这里会自动刷新", false},
        {"a report 5 s old is shown", snapshot_json(now - 5), 5000ms, "已就绪", true},
        {"6 s old it is not, in the grace period", snapshot_json(now - 6), 1000ms, "正在向输入法获取状态…", false},
        {"a report from the future counts as new", snapshot_json(now + 100), 0ms, "已就绪", true},
        {"preheating", snapshot_json(now, true, true, "加载用户词频"), 0ms, "加载用户词频（正在加载…）", true},
        {"preheating while switched off", snapshot_json(now, false, true, "加载"), 0ms, "加载（正在加载…）", true},
        {"switched off", snapshot_json(now, false, false, "未开始"), 0ms, "未开始（预热未启用）", true},
    };
    PageUi ui;
    for (const auto& c : cases) {
        Clocks clocks;
        PageFixture data;
        data.start_with_config("{}");
        if (c.report) write_status(data.data_dir(), *c.report);
        PreheatPageState state = preheat_page_state_new();
        ui.show([&] { preheat_page(state); });
        // Entered now; frames every 0.5 s (no pause long enough to enter again) until the
        // time of the case, the report's age kept as given.
        ui.frame();
        for (auto t = 0ms; t + 500ms <= c.since_entered; t += 500ms) {
            g_mono += 500ms;
            ui.frame();
        }
        g_mono += c.since_entered % 500ms;
        ui.frame();
        const auto row = ui.find(ProbeKind::Text, "当前状态");
        ASSERT_TRUE(row) << c.label;
        EXPECT_TRUE(ui.find(ProbeKind::Text, c.text)) << c.label;
        EXPECT_EQ(ui.find(ProbeKind::Text, "用户词频").has_value(), c.counts) << c.label;
        EXPECT_EQ(ui.find(ProbeKind::Text, "合计").has_value(), c.counts) << c.label;
    }
}

TEST(PreheatPage, CountRowsAndTheMemoryInOneDecimal) {
    Clocks clocks;
    PageFixture data;
    data.start_with_config("{}");
    write_status(data.data_dir(), snapshot_json(g_unix));
    PreheatPageState state = preheat_page_state_new();
    PageUi ui([&] { preheat_page(state); });
    ui.frame();
    for (const char* value : {"1200 条", "6000 条", "300 码 / 900 条", "8100 条，12.3 MB"}) {
        const auto item = ui.find(ProbeKind::Text, value);
        ASSERT_TRUE(item) << value;
        // At the right edge of its row, right of the buttons' column.
        EXPECT_GT(item->x + item->w, ui.find(ProbeKind::Button, "重新预热")->x) << value;
    }
    // The two buttons: 重新预热 at the right edge, 刷新 left of it.
    EXPECT_LT(ui.find(ProbeKind::Button, "刷新")->x, ui.find(ProbeKind::Button, "重新预热")->x);
    struct Memory {
        double mb;
        std::string text;
    };
    for (const auto& m : std::vector<Memory>{{12.345, "1 条，12.3 MB"}, {0, "1 条，0.0 MB"}, {7.96, "1 条，8.0 MB"},
                                             {1024, "1 条，1024.0 MB"}}) {
        EXPECT_EQ(total_text(1, m.mb), m.text);
    }
}

TEST(PreheatPage, TheSwitchAndTheButtons) {
    Clocks clocks;
    PageFixture data;
    data.start_with_config(R"({"preheat_enabled": false})");
    const fs::path dir = data.data_dir();
    PreheatPageState state = preheat_page_state_new();
    PageUi ui([&] { preheat_page(state); });
    ui.frame();
    EXPECT_EQ(request_file(dir), "status");  // the first frame asks at once
    EXPECT_FALSE(ui.find(ProbeKind::Switch, "后台预热")->on);
    // On: the setting, and a repreheat request.
    Writes writes = data.count_writes([&] { ui.click(ProbeKind::Switch, "后台预热"); });
    EXPECT_EQ(writes, (Writes{1, 1}));
    EXPECT_EQ(data.key("preheat_enabled"), "true");
    EXPECT_EQ(request_file(dir), "repreheat");
    // The periodic request 2 s later leaves it waiting; so does 刷新.
    g_mono += 1000ms;
    ui.frame();
    g_mono += 1000ms;
    ui.frame();
    EXPECT_EQ(state.requested_at, g_mono);
    EXPECT_EQ(request_file(dir), "repreheat");
    ui.click(ProbeKind::Button, "刷新");
    EXPECT_EQ(request_file(dir), "repreheat");
    // Off: the setting only, no request.
    fs::remove(dir / "preheat_request");
    writes = data.count_writes([&] { ui.click(ProbeKind::Switch, "后台预热"); });
    EXPECT_EQ(writes, (Writes{1, 1}));
    EXPECT_EQ(data.key("preheat_enabled"), "false");
    EXPECT_EQ(request_file(dir), "<none>");
    // 刷新 writes "status" at once and puts the next periodic request 2 s after it.
    g_mono += 1500ms;
    ui.click(ProbeKind::Button, "刷新");
    EXPECT_EQ(request_file(dir), "status");
    EXPECT_EQ(state.requested_at, g_mono);
    fs::remove(dir / "preheat_request");
    g_mono += 1000ms;  // 2.5 s after the last periodic request, 1 s after 刷新
    ui.frame();
    EXPECT_EQ(request_file(dir), "<none>");
    g_mono += 1000ms;
    ui.frame();
    EXPECT_EQ(request_file(dir), "status");
    // 重新预热 asks for a new preheat.
    ui.click(ProbeKind::Button, "重新预热");
    EXPECT_EQ(request_file(dir), "repreheat");
}

TEST(PreheatPage, LeavingAndComingBackStartsAfresh) {
    Clocks clocks;
    PageFixture data;
    data.start_with_config("{}");
    const fs::path dir = data.data_dir();
    PreheatPageState state = preheat_page_state_new();
    PageUi ui([&] { preheat_page(state); });
    for (int i = 0; i < 8; ++i) {
        ui.frame();
        g_mono += 500ms;
    }
    EXPECT_TRUE(ui.find(ProbeKind::Text, "输入法没有回应：可能还没运行。在任意应用里切换到泽岚后，这里会自动刷新"));
    // Another page for 2 s, then back: the grace text again and a request in the first frame.
    ui.show({});
    ui.frame();
    g_mono += 2000ms;
    fs::remove(dir / "preheat_request");
    ui.show([&] { preheat_page(state); });
    ui.frame();
    EXPECT_TRUE(ui.find(ProbeKind::Text, "正在向输入法获取状态…"));
    EXPECT_EQ(request_file(dir), "status");
}

}  // namespace
}  // namespace zelm
