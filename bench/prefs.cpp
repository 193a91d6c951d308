// The preferences window: the start of the program to its first frame (within 300 ms), the
// first frame of a page full of Chinese characters none of which was drawn before (within
// 30 ms: every glyph is rasterised then), the heaviest steady frame of a page full of
// building blocks (within 4 ms), and the processor time of an idle window (near zero).
// The program runs in a virtual display (Xvfb, software OpenGL); the frames run in the
// headless harness, which builds the draw lists as the window does but hands nothing to a
// GPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "dict/storage.h"
#include "dict/usage_record.h"
#include "headless.h"
#include "platform/files.h"
#include "platform/process.h"
#include "prefs_app.h"
#include "scratch_folder.h"
#include "tabs/frequency/frequency_page.h"
#include "ui/blocks.h"
#include "ui/widgets.h"
#include "util/utf8.h"
#include "virtual_display.h"

namespace {

using namespace zelm;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
const std::filesystem::path PROGRAM = ZELM_PREFS_PROGRAM;

// The program to its first frame: from the start of the process until its probe file
// (written after the first frame) exists. Each run has a data folder of its own.
void BM_StartToFirstFrame(benchmark::State& state) {
    testing::ScratchFolder scratch("bprefs");
    testing::VirtualDisplay display(scratch.path() / "x", 1280, 1024);
    if (!display.ok()) {
        state.SkipWithError(display.error().c_str());
        return;
    }
    int run = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto probe = scratch.path() / ("probe" + std::to_string(run++));
        scratch.env().set("ZELM_PREFS_PROBE", testing::ScratchFolder::utf8(probe));
        platform::SpawnOptions options;
        options.standard_error = platform::ChildStandardError::Null;
        const auto start = Clock::now();
        auto pid = platform::spawn_process(PROGRAM, {"--tab", "dict"}, options);
        if (!pid) {
            state.SkipWithError(pid.error().c_str());
            return;
        }
        while (!platform::is_regular_file(probe) && Clock::now() - start < 30s) std::this_thread::sleep_for(200us);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The program's own processor time to there, which a busy machine does not inflate.
        cpu += platform::process_cpu_seconds(*pid).value_or(0);
        (void)platform::stop_process(*pid);
        (void)platform::wait_process(*pid);
    }
    state.counters["program_cpu_ms"] = 1000 * cpu / std::max(1, run);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The program's own start without a window: the toolkit context, the fonts, both styles,
// the page states and the first frame of the whole window, as prefs_main does them after
// the window and its OpenGL context exist.
void BM_StartWithoutWindow(benchmark::State& state) {
    const std::vector<std::string> args{"zelm-prefs", "--tab", "dict"};
    for (auto _ : state) {
        testing::Headless ui(testing::Headless::Options{880, 660, true, false});
        auto app = prefs_app_new(args);
        ui.app_frame(*app);
    }
}
BENCHMARK(BM_StartWithoutWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// 20 rows of 20 ideographs that no frame drew before: a fresh harness each time, so every
// glyph is new to the atlas; only the first frame is timed.
void BM_FirstFrameOfNewGlyphs(benchmark::State& state) {
    std::vector<std::string> lines;
    char32_t c = 0x4E00;
    for (int row = 0; row < 20; ++row) {
        std::u32string line;
        for (int i = 0; i < 20; ++i) line += c++;
        lines.push_back(utf8::from_u32(line));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto ui = std::make_unique<testing::Headless>();
        state.ResumeTiming();
        ui->frame([&] {
            ui::card_section("新字", [&](ui::SectionBody& body) {
                for (const auto& line : lines) ui::text_row(body, line, "");
            });
        });
        state.PauseTiming();
        ui.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameOfNewGlyphs)->Unit(benchmark::kMillisecond)->Iterations(10);

// A page as heavy as the built ones get: cards of switch rows, selectors, chips, key caps,
// text rows and status lines, with the side panel beside it; after it settled, frame by
// frame, with the heaviest one as a counter.
void BM_SteadyFrame(benchmark::State& state) {
    testing::Headless ui;
    std::array<bool, 64> flags{};
    std::uint32_t choice = 1;
    static constexpr std::array<ui::Choice<std::uint32_t>, 4> choices{{{1, "单字"}, {2, "二字"}, {3, "三字"}, {4, "四字"}}};
    auto app = std::make_unique<PrefsApp>();
    auto page = [&] {
        for (int card = 0; card < 6; ++card) {
            ui::card_section("卡片标题", [&](ui::SectionBody& body) {
                ui::switch_row(body, "自动学习", "选过的词，下次排得更靠前", flags[card * 8]);
                ui::section_row(body, "优先字数", "", [&] { ui::segmented_selector("len", choice, choices); });
                ui::section_row(body, "剩余编码提示", "在前缀候选旁显示还没输入的部分", [&] {
                    ui::toggle_switch(flags[card * 8 + 1], "拼音");
                    ui::toggle_switch(flags[card * 8 + 2], "五笔");
                });
                ui::section_row(body, "手动造词", "刚上屏后按，取最近上屏的字", [] { ui::key_cap("Ctrl + ="); });
                ui::switch_row(body, "人名优先", "", flags[card * 8 + 3]);
                ui::status_line(ui::StatusMessage{"已导入 1234 条字频", false});
                ui::text_row(body, "自动造词", "逐字打出的字会自动连成词：按词组编码打出来选一次，以后就能直接打");
            });
        }
    };
    for (int i = 0; i < 5; ++i) ui.frame(page);
    double heaviest = 0, heaviest_cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::clock_t cpu_start = std::clock();
        ui.frame(page);
        ui.app_frame(*app);
        heaviest = std::max(heaviest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        heaviest_cpu = std::max(heaviest_cpu, 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    }
    // The wall time of the heaviest frame, and its processor time (what a busy machine's
    // other work does not add to).
    state.counters["heaviest_ms"] = heaviest;
    state.counters["heaviest_cpu_ms"] = heaviest_cpu;
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

// The program idling in its window for 2 s after its start: the processor seconds it used.
void BM_IdleProcessorTime(benchmark::State& state) {
    testing::ScratchFolder scratch("bidle");
    testing::VirtualDisplay display(scratch.path() / "x", 1280, 1024);
    if (!display.ok()) {
        state.SkipWithError(display.error().c_str());
        return;
    }
    double used = 0;
    for (auto _ : state) {
        const auto probe = scratch.path() / "probe";
        scratch.env().set("ZELM_PREFS_PROBE", testing::ScratchFolder::utf8(probe));
        platform::SpawnOptions options;
        options.standard_error = platform::ChildStandardError::Null;
        auto pid = platform::spawn_process(PROGRAM, {}, options);
        if (!pid) {
            state.SkipWithError(pid.error().c_str());
            return;
        }
        const auto start = Clock::now();
        while (!platform::is_regular_file(probe) && Clock::now() - start < 30s) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(500ms);
        const double before = platform::process_cpu_seconds(*pid).value_or(0);
        std::this_thread::sleep_for(2s);
        const double after = platform::process_cpu_seconds(*pid).value_or(0);
        used = after - before;
        (void)platform::stop_process(*pid);
        (void)platform::wait_process(*pid);
    }
    state.counters["cpu_seconds_in_2s"] = used;
}
BENCHMARK(BM_IdleProcessorTime)->Unit(benchmark::kSecond)->Iterations(1);

// A data folder whose store holds 100,000 learned records (codes of two to four letters
// with a number, two-character words), made once per benchmark.
struct FrequencyStore {
    testing::ScratchFolder scratch{"bfreq"};
    bool ok = false;
    FrequencyStore() {
        auto store = open_storage(scratch.path() / "appdata" / "Zelm" / "zelm.lmdb");
        if (!store) return;
        auto txn = store->env.begin_write();
        if (!txn) return;
        for (std::uint32_t i = 0; i < 100000; ++i) {
            std::string code;
            for (std::uint32_t n = i, letters = 2 + i % 3; letters-- > 0; n /= 26) code += static_cast<char>('a' + n % 26);
            code += std::to_string(i % 97);
            const std::u32string word{static_cast<char32_t>(0x4E00 + i % 20000), static_cast<char32_t>(0x4E00 + (i / 7) % 20000)};
            if (!txn->put(store->user_frequency, code + ":" + utf8::from_u32(word),
                          serialize_frequency_record(FrequencyRecord{i % 1000, 1700000000}))) {
                return;
            }
        }
        ok = static_cast<bool>(txn->commit());
    }
};

// 浏览用户词频 on 100,000 records: the store read whole, the codes lower-cased, and the
// first frame of the page with the browser open.
void BM_FrequencyBrowserOpen(benchmark::State& state) {
    FrequencyStore data;
    if (!data.ok) {
        state.SkipWithError("the store could not be built");
        return;
    }
    testing::Headless ui(testing::Headless::Options{880, 2400, true, true});
    FrequencyPageState page;
    ui.frame([&] { frequency_page(page); });
    for (auto _ : state) {
        browse_user_frequencies(page);
        ui.frame([&] { frequency_page(page); });
    }
    if (page.browse_entries.size() != 100000) state.SkipWithError("the browser did not load every record");
}
BENCHMARK(BM_FrequencyBrowserOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the browser holding 100,000 records: with a filter typed (the frame after a
// key press, which filters the whole list again), and with the filter unchanged.
void BM_FrequencyBrowserFrame(benchmark::State& state) {
    const bool typing = state.range(0) != 0;
    FrequencyStore data;
    if (!data.ok) {
        state.SkipWithError("the store could not be built");
        return;
    }
    testing::Headless ui(testing::Headless::Options{880, 2400, true, true});
    FrequencyPageState page;
    browse_user_frequencies(page);
    page.filter_text = "AB";
    for (int i = 0; i < 5; ++i) ui.frame([&] { frequency_page(page); });
    double heaviest = 0;
    int n = 0;
    for (auto _ : state) {
        // Typing alternates between two texts, so each frame meets a filter it has not
        // applied yet.
        if (typing) page.filter_text = (n++ % 2) ? "AB" : "ab1";
        const auto start = Clock::now();
        ui.frame([&] { frequency_page(page); });
        heaviest = std::max(heaviest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["heaviest_ms"] = heaviest;
}
BENCHMARK(BM_FrequencyBrowserFrame)->Arg(1)->Arg(0)->ArgName("typing")->Unit(benchmark::kMicrosecond);

}  // namespace
