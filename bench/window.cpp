// The work of the candidate window on every key that shows candidates: the rare-character
// check over rows without rare characters, and the JSON of one update of 4 rows of 15
// candidates. Together they should stay within 20 µs. Also the page the server builds
// under its engine lock from the rows of a short pinyin input (hundreds of candidates).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "candidate_pages.h"
#include "candidate_window_link.h"
#include "config/manager.h"
#include "glyphs.h"
#include "platform/process.h"

namespace {

using namespace zelm;

// Four rows of fifteen common words of one to four characters.
std::vector<CandidateRow> sample_rows() {
    const char* words[] = {"工", "式", "花园", "中国", "我们", "输入法", "候选窗口", "明天", "五笔",
                           "拼音", "学习", "东西", "你好", "世界", "词库"};
    const char* labels[] = {"五笔86", "拼音", "模糊", "联想"};
    std::vector<CandidateRow> rows;
    for (const char* label : labels) {
        CandidateRow row;
        row.label = label;
        for (const char* w : words) row.candidates.push_back(make_candidate(w, "abcd", 100, CandidateSource::code_table()));
        rows.push_back(std::move(row));
    }
    return rows;
}

LastUpdate sample_update(const std::vector<CandidateRow>& rows) {
    LastUpdate u;
    u.input = "wubi";
    u.active_row = 1;
    for (const auto& r : rows) {
        DisplayRow d;
        d.label = r.label;
        for (const auto& c : r.candidates) d.candidates.push_back(c.text);
        u.rows.push_back(std::move(d));
    }
    return u;
}

// The configuration of a fresh data folder (theme 0, which asks the system's theme).
struct ConfiguredFolder {
    ConfiguredFolder() {
        folder = std::filesystem::temp_directory_path() /
                 ("zelm-bench-window-" + std::to_string(platform::current_process_id()));
        std::filesystem::create_directories(folder);
        config::reset_for_tests();
        (void)config::init(folder);
    }
    ~ConfiguredFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
};

void BM_RareCheckCommonRows(benchmark::State& state) {
    const auto rows = sample_rows();
    for (auto _ : state) benchmark::DoNotOptimize(needs_rare_font(rows));
}
BENCHMARK(BM_RareCheckCommonRows);

void BM_EncodeUpdate(benchmark::State& state) {
    ConfiguredFolder config;
    const auto u = sample_update(sample_rows());
    for (auto _ : state) benchmark::DoNotOptimize(encode_update(u, WindowPoint{640, 480}));
}
BENCHMARK(BM_EncodeUpdate);

// What one key costs the window side: the check, the display rows and the update's JSON.
void BM_RareCheckAndEncodeUpdate(benchmark::State& state) {
    ConfiguredFolder config;
    const auto rows = sample_rows();
    for (auto _ : state) {
        auto filter = needs_rare_font(rows);
        const auto& shown = filter.filtered ? filter.rows : rows;
        LastUpdate u;
        u.input = "wubi";
        u.active_row = 1;
        u.rows.reserve(shown.size());
        for (const auto& r : shown) {
            DisplayRow d;
            d.label = r.label;
            d.candidates.reserve(r.candidates.size());
            for (const auto& c : r.candidates) d.candidates.push_back(c.text);
            u.rows.push_back(std::move(d));
        }
        benchmark::DoNotOptimize(encode_update(u, WindowPoint{640, 480}));
    }
}
BENCHMARK(BM_RareCheckAndEncodeUpdate);

// The same with a fixed palette, where the system's theme is not asked.
void BM_RareCheckAndEncodeUpdateFixedTheme(benchmark::State& state) {
    ConfiguredFolder config;
    (void)config::update([](EngineConfig& c) { c.theme = 3; });
    const auto rows = sample_rows();
    const auto u = sample_update(rows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(needs_rare_font(rows));
        benchmark::DoNotOptimize(encode_update(u, WindowPoint{640, 480}));
    }
}
BENCHMARK(BM_RareCheckAndEncodeUpdateFixedTheme);

// The rows of a one- or two-letter pinyin input: a long pinyin row, the fuzzy and the
// abbreviation rows after it.
std::vector<CandidateRow> short_pinyin_rows() {
    const char* words[] = {"中", "种", "重", "只", "之", "知道", "中国", "主要", "政府", "这种", "zh"};
    const std::pair<const char*, std::size_t> kinds[] = {{"拼音", 400}, {"模糊 zh→z", 120}, {"简拼", 80}};
    std::vector<CandidateRow> rows;
    for (const auto& [label, count] : kinds) {
        CandidateRow row;
        row.label = label;
        for (std::size_t i = 0; i < count; ++i) {
            row.candidates.push_back(
                make_candidate(words[i % std::size(words)], "zhong", 1000 - i, CandidateSource::code_table()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// One page of those rows: the rare-character check, the layout, the labels and the texts
// of the shown candidates. Args: whether long rows spread over several window rows.
void BM_BuildPageOfShortPinyin(benchmark::State& state) {
    const auto rows = short_pinyin_rows();
    PageSettings settings;
    settings.per_row = 5;
    MultirowSettings layout;
    layout.auto_split_rows = state.range(0) != 0;
    layout.input_mode = InputMode::Pinyin;
    layout.candidate_row_count = 4;
    for (auto _ : state) benchmark::DoNotOptimize(build_page("zh", rows, {1, 1, 1}, settings, layout));
}
BENCHMARK(BM_BuildPageOfShortPinyin)->Arg(0)->Arg(1)->ArgName("split");

}  // namespace
