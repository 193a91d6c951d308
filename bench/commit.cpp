// The cost of a commit and of what follows it, on a copy of the shipped store holding 100k
// learned records, with the engine opened the ordinary way (its learn writer running):
//   BM_CommitPath          select_candidate, record_commit_usage and word making, the
//                          events only queued: the part of a key press that commits
//   BM_Flush100            100 dirty keys flushed and committed by the learn writer
//   BM_Tombstones10k       apply_usage_tombstones with 10k new tombstones
//   BM_TombstonesUnchanged apply_usage_tombstones with nothing new (every first key of a
//                          composition)
// Each call is timed on its own; besides the mean, p50_us and p99_us give the median and
// the 99th percentile of single calls. The preheat cache is warm (filled as the preheat
// run fills it) and the Wubi full-code table built, as in a server that has been running.
//
// Goals: the commit path under 150 us at p99; a flush of 100 keys under 20 ms; 10k
// tombstones under 100 ms; an unchanged version under 5 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/manager.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/engine.h"
#include "engine/learning.h"
#include "engine/selection.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr std::size_t LEARNED_RECORDS = 100000;

struct BenchEngine {
    std::filesystem::path folder;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> learned_keys;        // usage keys of the learned records
    std::vector<std::string> single_char_codes;   // four-letter codes whose first word is one character

    ~BenchEngine() {
        if (engine) flush_learn_writer(engine->learn_sender);
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// 100k (code, word) pairs of the Wubi 86 table with counts and times spread over a year,
// written as a user's store holds them.
std::vector<std::string> add_learned_records(const DictStorage& store) {
    std::vector<std::string> keys;
    {
        auto txn = store.env.begin_read();
        if (!txn) give_up("cannot read the store");
        (void)txn->for_each(store.wubi86, [&](const lmdb::Entry& e) {
            if (keys.size() >= LEARNED_RECORDS) return;
            std::size_t start = 0;
            while (start <= e.value.size() && keys.size() < LEARNED_RECORDS) {
                std::size_t tab = e.value.find('\t', start);
                if (tab == std::string_view::npos) tab = e.value.size();
                if (tab > start) keys.push_back(std::string(e.key) + ":" + std::string(e.value.substr(start, tab - start)));
                start = tab + 1;
            }
        });
    }
    auto txn = store.env.begin_write();
    if (!txn) give_up("cannot write the store");
    const std::uint64_t year_ago = 1700000000;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const FrequencyRecord record{static_cast<std::uint32_t>(1 + i % 50), year_ago + (i * 317) % 31536000};
        if (!txn->put(store.user_frequency, keys[i], serialize_frequency_record(record))) give_up("cannot write a record");
    }
    if (!txn->commit()) give_up("cannot commit the records");
    return keys;
}

BenchEngine& bench_engine() {
    static BenchEngine* b = [] {
        auto* out = new BenchEngine;
        out->folder = bench::copy_shipped_store("commit");
        {
            auto store = open_storage(out->folder / "zelm.lmdb");
            if (!store) give_up("cannot open the store: " + store.error());
            out->learned_keys = add_learned_records(*store);
        }

        // Wubi 86, everything else as a new user has it.
        std::ofstream(out->folder / "config.json") << R"({"input_mode": 0})";
        if (auto ok = config::init(out->folder); !ok) give_up("no configuration: " + ok.error());
        auto engine = open_engine(out->folder / "zelm.lmdb");
        if (!engine) give_up("no engine: " + engine.error());
        out->engine = std::move(*engine);
        reload_engine_config(*out->engine);
        (void)wubi_full_code_table(*out->engine, WubiVersion::Wubi86);
        bench::set_preheat(*out->engine->store, true, 4);

        auto txn = out->engine->store->env.begin_read();
        if (txn) {
            (void)txn->for_each(out->engine->store->wubi86, [&](const lmdb::Entry& e) {
                if (e.key.size() != 4 || out->single_char_codes.size() >= 4096) return;
                const auto tab = e.value.find('\t');
                if (utf8::char_count(e.value.substr(0, tab)) == 1) out->single_char_codes.emplace_back(e.key);
            });
        }
        static std::unique_ptr<BenchEngine> owner(out);  // removes the folder at exit
        return out;
    }();
    return *b;
}

// Per-call times, reported as the iteration times and as p50_us and p99_us.
class CallTimes {
public:
    explicit CallTimes(benchmark::State& state) : state_(state) { ns_.reserve(1 << 16); }
    ~CallTimes() { bench::report_quantiles(state_, std::move(ns_)); }
    template <class F>
    void time(F&& call) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        ns_.push_back(ns);
        state_.SetIterationTime(ns / 1e9);
    }

private:
    benchmark::State& state_;
    std::vector<double> ns_;
};

void type_code(Engine& engine, const std::string& code) {
    for (char c : code) push_input_char(engine, static_cast<char32_t>(c));
}

// Typing a four-letter code of a single character (not timed), then committing its
// second candidate where it has one, as the server commits: the candidates before it are
// its competitors. Single characters one after another keep word making busy with runs
// of up to eight.
void BM_CommitPath(benchmark::State& state) {
    BenchEngine& b = bench_engine();
    Engine& e = *b.engine;
    std::size_t i = 0;
    std::size_t committed = 0;
    {
        CallTimes times(state);
        for (auto _ : state) {
            const std::string& code = b.single_char_codes[i++ % b.single_char_codes.size()];
            type_code(e, code);
            const auto& rows = e.kept_rows->rows;
            if (rows.empty() || rows[0].candidates.empty()) {
                state.SkipWithError("the code has no candidates: get_candidates gives no rows");
                break;
            }
            const std::size_t index = rows[0].candidates.size() > 1 ? 1 : 0;
            std::vector<std::string> competitors;
            for (std::size_t k = 0; k < index; ++k) competitors.push_back(rows[0].candidates[k].text);
            times.time([&] {
                const std::string typed = e.input;
                auto text = select_candidate(e, 0, index);
                if (text) record_commit_usage(e, typed, *text, competitors);
                committed += text ? 1 : 0;
            });
        }
    }
    state.counters["committed"] = static_cast<double>(committed);
    flush_learn_writer(e.learn_sender);
}
BENCHMARK(BM_CommitPath)->UseManualTime();

void BM_Flush100(benchmark::State& state) {
    BenchEngine& b = bench_engine();
    Engine& e = *b.engine;
    flush_frequency_cache(e);
    flush_learn_writer(e.learn_sender);
    std::size_t round = 0;
    CallTimes times(state);
    for (auto _ : state) {
        {
            std::lock_guard lock(e.frequency_cache.mutex);
            for (std::size_t k = 0; k < 100; ++k) {
                const std::string& key = b.learned_keys[(round * 100 + k) % b.learned_keys.size()];
                const auto colon = key.find(':');
                cache_record_use(e.frequency_cache.cache, std::string_view(key).substr(0, colon),
                                 std::string_view(key).substr(colon + 1));
            }
        }
        ++round;
        times.time([&] {
            flush_frequency_cache(e);
            flush_learn_writer(e.learn_sender);
        });
    }
}
BENCHMARK(BM_Flush100)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each round deletes the same 10k learned keys again, at a later time, so each is new to
// the engine while the tombstone table stays at 10k.
void BM_Tombstones10k(benchmark::State& state) {
    BenchEngine& b = bench_engine();
    Engine& e = *b.engine;
    apply_usage_tombstones(e);
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < 10000; ++k) keys.push_back(b.learned_keys[(k * 7) % b.learned_keys.size()]);
    static std::uint64_t deleted_at = 1800000000;
    CallTimes times(state);
    for (auto _ : state) {
        {
            auto txn = e.store->env.begin_write();
            if (!txn || !record_tombstones(*e.store, *txn, keys, UsageTombstone{++deleted_at, false}) || !txn->commit()) {
                state.SkipWithError("cannot write the tombstones");
                break;
            }
        }
        times.time([&] { apply_usage_tombstones(e); });
    }
}
BENCHMARK(BM_Tombstones10k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TombstonesUnchanged(benchmark::State& state) {
    BenchEngine& b = bench_engine();
    Engine& e = *b.engine;
    apply_usage_tombstones(e);
    CallTimes times(state);
    for (auto _ : state) times.time([&] { apply_usage_tombstones(e); });
}
BENCHMARK(BM_TombstonesUnchanged)->UseManualTime();

}  // namespace
}  // namespace zelm
