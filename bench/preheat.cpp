// The preheat and the background store jobs on the shipped store, as a user's store has it
// after some use: the shipped data.mdb copied into a folder of its own, with 100,000
// learned records added.
//
// Goals on this machine: the three stages together under 300 ms (each reported, with the
// resident memory the first run adds), the abbreviation index built under 1 s, a Wubi
// full-code table under 50 ms, the frequency upgrade under 400 ms, and a key press while a
// preheat runs with a 99th percentile at most twice the one with the cache warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "config/manager.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/background_jobs.h"
#include "engine/engine_threads.h"
#include "engine/preheat.h"

namespace zelm {
namespace {

constexpr std::size_t LEARNED_RECORDS = 100'000;

// The user's store for the whole run, removed at exit.
struct BenchStore {
    std::filesystem::path folder;
    std::shared_ptr<DictStorage> store;
    std::vector<std::string> wubi_codes;  // inputs of the key presses
    std::vector<std::string> pinyin;

    ~BenchStore() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void add_learned_records(const DictStorage& s) {
    std::vector<std::pair<std::string, std::string>> records;
    {
        auto txn = s.env.begin_read();
        if (!txn) return;
        (void)txn->for_each(s.wubi86, [&](const lmdb::Entry& e) {
            if (records.size() >= LEARNED_RECORDS) return;
            for (std::string_view word : split_word_list(e.value)) {
                if (word.empty() || records.size() >= LEARNED_RECORDS) continue;
                records.emplace_back(std::string(e.key) + ":" + std::string(word),
                                     serialize_frequency_record({static_cast<std::uint32_t>(records.size() % 50 + 1),
                                                                 1'700'000'000 + records.size()}));
            }
        });
    }
    std::sort(records.begin(), records.end());
    auto txn = s.env.begin_write();
    if (!txn) return;
    for (const auto& [key, value] : records) (void)txn->put(s.user_frequency, key, value);
    (void)txn->commit();
}

BenchStore& bench_store() {
    static BenchStore* b = [] {
        auto* out = new BenchStore;
        out->folder = bench::copy_shipped_store("preheat");
        // The status file goes beside config.json.
        (void)config::init(out->folder);
        auto s = open_storage(out->folder / "zelm.lmdb");
        if (!s) {
            std::fprintf(stderr, "cannot open the store: %s\n", s.error().c_str());
            std::exit(1);
        }
        out->store = std::make_shared<DictStorage>(std::move(*s));
        add_learned_records(*out->store);
        std::vector<std::string> codes, pinyin;
        auto txn = out->store->env.begin_read();
        if (txn) {
            (void)txn->for_each(out->store->wubi86, [&](const lmdb::Entry& e) {
                if (e.key.size() <= 4) codes.emplace_back(e.key);
            });
            (void)txn->for_each(out->store->pinyin, [&](const lmdb::Entry& e) { pinyin.emplace_back(e.key); });
        }
        out->wubi_codes = bench::spread(codes, 512);
        out->pinyin = bench::spread(pinyin, 512);
        static std::unique_ptr<BenchStore> owner(out);
        return out;
    }();
    return *b;
}

// Resident memory of the process in bytes; 0 where the system does not tell.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * 4096.0;
}

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One whole run on this thread, with the time each stage ended.
struct StageTimes {
    std::chrono::steady_clock::time_point start, stage[3], end;
};

StageTimes timed_run() {
    auto cache = preheat_cache();
    reset_preheat_cache(*cache);
    cache->enabled = true;
    StageTimes t;
    set_preheat_stage_hook_for_tests([&t](std::uint32_t stage) {
        if (stage >= 1 && stage <= 3) t.stage[stage - 1] = std::chrono::steady_clock::now();
    });
    t.start = std::chrono::steady_clock::now();
    if (cache->try_start_run()) run_preheat(bench_store().store);
    t.end = std::chrono::steady_clock::now();
    set_preheat_stage_hook_for_tests(nullptr);
    return t;
}

void report(benchmark::State& state, const StageTimes& t) {
    state.counters["stage1_ms"] = ms_between(t.start, t.stage[0]);
    state.counters["stage2_ms"] = ms_between(t.stage[0], t.stage[1]);
    state.counters["stage3_ms"] = ms_between(t.stage[1], t.stage[2]);
    state.counters["stages_ms"] = ms_between(t.start, t.stage[2]);
    state.counters["run_ms"] = ms_between(t.start, t.end);  // with the end's log and status file
}

// The first run of the process into the empty cache: the resident memory it adds.
void BM_PreheatFirstRun(benchmark::State& state) {
    (void)bench_store();
    (void)preheat_cache();
    for (auto _ : state) {
        const double before = resident_bytes();
        const StageTimes t = timed_run();
        const double after = resident_bytes();
        report(state, t);
        state.counters["rss_added_mb"] = (after - before) / 1'048'576.0;
        state.counters["estimate_mb"] = count_preheat_cache().memory_mb;
    }
}
BENCHMARK(BM_PreheatFirstRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Later runs (as a re-preheat makes them): the stages from empty maps.
void BM_PreheatRun(benchmark::State& state) {
    (void)bench_store();
    std::vector<StageTimes> runs;
    for (auto _ : state) runs.push_back(timed_run());
    // The median run by the time of its stages.
    std::sort(runs.begin(), runs.end(), [](const StageTimes& a, const StageTimes& b) {
        return a.stage[2] - a.start < b.stage[2] - b.start;
    });
    report(state, runs[runs.size() / 2]);
}
BENCHMARK(BM_PreheatRun)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The abbreviation index of the whole pinyin table, built from nothing.
void BM_JianpinIndexBuild(benchmark::State& state) {
    BenchStore& b = bench_store();
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto txn = b.store->env.begin_write();
            if (txn) {
                (void)txn->clear(b.store->jianpin);
                (void)txn->commit();
            }
        }
        state.ResumeTiming();
        build_jianpin_index(*b.store);
    }
    state.counters["built"] = jianpin_index_exists(*b.store) ? 1 : 0;
}
BENCHMARK(BM_JianpinIndexBuild)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Wubi full-code table. Arg: edition.
void BM_WubiFullCodeTable(benchmark::State& state) {
    BenchStore& b = bench_store();
    const int edition = static_cast<int>(state.range(0));
    std::size_t chars = 0;
    for (auto _ : state) {
        auto table = load_wubi_full_codes(*b.store, edition);
        chars = table.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_WubiFullCodeTable)->Arg(86)->Arg(98)->ArgName("edition")->Unit(benchmark::kMillisecond);

// The built-in frequency list into a store that has not had it, then into the preheat
// cache (no run going).
void BM_FrequencyUpgrade(benchmark::State& state) {
    BenchStore& b = bench_store();
    preheat_cache()->enabled = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto txn = b.store->env.begin_write();
            if (txn) {
                (void)txn->del(b.store->meta, META_FREQUENCY_SOURCE);
                (void)txn->commit();
            }
        }
        state.ResumeTiming();
        run_frequency_upgrade(*b.store);
    }
    state.counters["static_words"] = static_cast<double>(preheat_cache()->static_freq.size());
}
BENCHMARK(BM_FrequencyUpgrade)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a key press asks of the store: a Wubi code's words with the prefix matches and
// their use counts, or a pinyin reading's words, by turns.
std::size_t key_press(const BenchStore& b, std::size_t i) {
    if (i % 2 == 0) {
        const std::string& code = b.wubi_codes[(i / 2) % b.wubi_codes.size()];
        auto exact = lookup_code(*b.store, b.store->wubi86, code, CandidateSource::code_table());
        auto prefix = lookup_code_with_use_counts(*b.store, code, b.store->wubi86, false, 10);
        return exact.size() + prefix.size();
    }
    const std::string& reading = b.pinyin[(i / 2) % b.pinyin.size()];
    return lookup_pinyin_with_tone(*b.store, reading, false).size();
}


// Arg: 0 with the cache warm and no run; 1 while preheat runs one after another (each from
// empty maps, as a re-preheat does), timing only the presses that overlap a run.
void BM_KeyPress(benchmark::State& state) {
    BenchStore& b = bench_store();
    const bool during = state.range(0) != 0;
    auto cache = preheat_cache();
    (void)timed_run();  // warm
    std::atomic<bool> stop{false};
    std::thread runner;
    if (during) {
        runner = std::thread([&] {
            while (!stop.load()) (void)timed_run();
        });
        while (!cache->is_preheating.load()) std::this_thread::yield();
    }
    std::vector<double> ns;
    std::size_t i = 0;
    std::size_t results = 0;
    for (auto _ : state) {
        bool overlapped = false;
        std::chrono::steady_clock::time_point t0, t1;
        do {
            const bool before = cache->is_preheating.load();
            t0 = std::chrono::steady_clock::now();
            results += key_press(b, i++);
            t1 = std::chrono::steady_clock::now();
            overlapped = before || cache->is_preheating.load();
        } while (during && !overlapped);
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    stop = true;
    if (runner.joinable()) runner.join();
    benchmark::DoNotOptimize(results);
    bench::report_quantiles(state, std::move(ns));
}
BENCHMARK(BM_KeyPress)->Arg(0)->Arg(1)->ArgName("during_preheat")->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelm
