// The candidate engine's core on the shipped store with a heavy user's learned data: 100k
// usage records and 10k tombstones, written by this program into a copy of the shipped
// store before the first benchmark.
//
// Goals: open_engine under 150 ms; decayed_score under 50 ns; a batch of 100k frequency
// records committed under 300 ms; a flush of an idle learn writer under 100 us; the first
// key of a composition after a forget, with 100k tombstones stored, under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/engine.h"
#include "engine/engine_threads.h"
#include "engine/frequency_cache.h"
#include "engine/learn_writer.h"
#include "engine/learning.h"

namespace zelm {
namespace {

constexpr int RECORDS = 100000;
constexpr int TOMBSTONES = 10000;
constexpr std::uint64_t BASE_TIME = 1'700'000'000;

using bench::synthetic_code;
using bench::synthetic_word;

struct BenchFolder {
    std::filesystem::path folder;
    ~BenchFolder() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder.parent_path(), ec);
    }
};

// The user's store, folder removed at exit.
const std::filesystem::path& user_store() {
    static BenchFolder b;
    static const bool ready = [] {
        BenchFolder* out = &b;
        out->folder = bench::copy_shipped_store("engine") / "zelm.lmdb";
        auto store = open_storage(out->folder);
        if (!store) {
            std::fprintf(stderr, "%s\n", store.error().c_str());
            std::exit(1);
        }
        auto txn = store->env.begin_write();
        if (!txn) std::exit(1);
        for (int i = 0; i < RECORDS; ++i) {
            const std::string key = synthetic_code(i) + ":" + synthetic_word(i);
            (void)txn->put(store->user_frequency, key,
                           serialize_frequency_record({static_cast<std::uint32_t>(i % 50 + 1), BASE_TIME + i}));
            if (i % (RECORDS / TOMBSTONES) == 0) {
                (void)txn->put(store->usage_deleted, synthetic_code(i) + ":x" + synthetic_word(i),
                               serialize_usage_tombstone({BASE_TIME + i, i % 2 == 0}));
            }
        }
        if (!txn->commit()) std::exit(1);
        return true;
    }();
    (void)ready;
    return b.folder;
}

constexpr int MANY_TOMBSTONES = 100000;

// A store of a user who has deleted a lot: the same 100k records and 100k tombstones.
const std::filesystem::path& tombstoned_store() {
    static BenchFolder b;
    static const bool ready = [] {
        BenchFolder* out = &b;
        out->folder = bench::copy_shipped_store("tombstones") / "zelm.lmdb";
        auto store = open_storage(out->folder);
        if (!store) {
            std::fprintf(stderr, "%s\n", store.error().c_str());
            std::exit(1);
        }
        auto txn = store->env.begin_write();
        if (!txn) std::exit(1);
        for (int i = 0; i < RECORDS; ++i) {
            (void)txn->put(store->user_frequency, synthetic_code(i) + ":" + synthetic_word(i),
                           serialize_frequency_record({static_cast<std::uint32_t>(i % 50 + 1), BASE_TIME + i}));
        }
        for (int i = 0; i < MANY_TOMBSTONES; ++i) {
            (void)txn->put(store->usage_deleted, synthetic_code(i) + ":y" + synthetic_word(i),
                           serialize_usage_tombstone({BASE_TIME + i, i % 2 == 0}));
        }
        if (!txn->commit()) std::exit(1);
        return true;
    }();
    (void)ready;
    return b.folder;
}

// The first key of a composition (which follows the deletions made since the last one and
// then looks the key up) with 100k tombstones stored. The argument says what came before
// it: 0 a forget of this engine's (its learn writer has committed it), 1 a deletion that
// another program wrote into the store, 2 nothing (the key alone, for comparison).
void BM_FirstKeyAfterAForget(benchmark::State& state) {
    auto engine = open_engine(tombstoned_store());
    if (!engine) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    Engine& e = **engine;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string code = synthetic_code(i);
        const std::string word = synthetic_word(i);
        i = (i + 97) % RECORDS;
        if (state.range(0) == 0) {
            forget_word_usage(e, code, word);
            flush_learn_writer(e.learn_sender);
        } else if (state.range(0) == 1) {
            auto txn = e.store->env.begin_write();
            if (!txn || !delete_usage_record(*e.store, *txn, code, word) || !txn->commit()) {
                state.SkipWithError("the deletion could not be written");
                break;
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(push_input_char(e, U'a').size());
        state.PauseTiming();
        reset_input(e);
        state.ResumeTiming();
    }
    engine->reset();
    (void)wait_for_engine_threads(std::chrono::minutes(1));
}
BENCHMARK(BM_FirstKeyAfterAForget)->Arg(0)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstKeyAfterAForget)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstKeyAfterAForget)->Arg(2)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_OpenEngine(benchmark::State& state) {
    const auto& folder = user_store();
    for (auto _ : state) {
        auto engine = open_engine(folder);
        if (!engine) {
            state.SkipWithError(engine.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(frequency_cache_len(**engine));
        state.PauseTiming();
        engine->reset();
        (void)wait_for_engine_threads(std::chrono::minutes(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEngine)->Unit(benchmark::kMillisecond)->Iterations(10);

// The parts of the open that grow with the learned data: reading the 100k records, and
// filling the cache with them.
void BM_OpenParts(benchmark::State& state) {
    auto store = open_storage(user_store());
    if (!store) {
        state.SkipWithError(store.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto records = list_user_frequencies(*store);
        if (state.range(0) == 1) {
            FrequencyCache cache(nullptr);
            cache.load(std::move(records));
            benchmark::DoNotOptimize(cache.size());
        } else {
            benchmark::DoNotOptimize(records.size());
        }
    }
}
BENCHMARK(BM_OpenParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// One score per call, over keys spread across a cache of 100k entries; the argument
// switches decay off (0) or on (1, with entries several periods old).
void BM_DecayedScore(benchmark::State& state) {
    FrequencyCache cache(nullptr);
    std::vector<UserFrequencyEntry> records;
    for (int i = 0; i < RECORDS; ++i) {
        records.push_back({synthetic_code(i), synthetic_word(i), static_cast<std::uint32_t>(i % 50 + 1), BASE_TIME});
    }
    cache.load(records);
    const DecayConfig decay{state.range(0) == 1, 30, 10, 1};
    const std::uint64_t now = BASE_TIME + 95 * 86400;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& r = records[i];
        benchmark::DoNotOptimize(decayed_score(cache, r.code, r.word, decay, now));
        i = (i + 7919) % records.size();
    }
}
BENCHMARK(BM_DecayedScore)->Arg(0)->Arg(1);

// As ranking asks: the candidates of one row, all under the typed input, in a cache of
// 100k entries; the argument switches decay off (0) or on (1).
void BM_DecayedScoreOfARow(benchmark::State& state) {
    FrequencyCache cache(nullptr);
    std::vector<UserFrequencyEntry> records;
    for (int i = 0; i < RECORDS; ++i) {
        records.push_back({synthetic_code(i), synthetic_word(i), static_cast<std::uint32_t>(i % 50 + 1), BASE_TIME});
    }
    std::vector<std::string> row;
    for (int i = 0; i < 20; ++i) {
        row.push_back(synthetic_word(RECORDS + i));
        records.push_back({"wqvb", row.back(), static_cast<std::uint32_t>(i + 1), BASE_TIME});
    }
    cache.load(records);
    const DecayConfig decay{state.range(0) == 1, 30, 10, 1};
    const std::uint64_t now = BASE_TIME + 95 * 86400;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decayed_score(cache, "wqvb", row[i], decay, now));
        i = i + 1 == row.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_DecayedScoreOfARow)->Arg(0)->Arg(1);

// One write transaction holding a FrequencyBatch of 100k records (every key already
// stored, a tenth of them beside a tombstone).
void BM_CommitFrequencyBatch(benchmark::State& state) {
    auto store = open_storage(user_store());
    if (!store) {
        state.SkipWithError(store.error().c_str());
        return;
    }
    LearnWriterState writer;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        FrequencyBatch batch;
        batch.records.reserve(RECORDS);
        for (int i = 0; i < RECORDS; ++i) {
            batch.records.push_back({synthetic_code(i), synthetic_word(i), static_cast<std::uint32_t>(i % 50 + 2),
                                     BASE_TIME + RECORDS + round, 0});
        }
        std::vector<LearnEvent> events;
        events.emplace_back(std::move(batch));
        state.ResumeTiming();
        commit_learn_batch(*store, events, writer);
    }
}
BENCHMARK(BM_CommitFrequencyBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FlushIdleWriter(benchmark::State& state) {
    auto store = open_storage(user_store());
    if (!store) {
        state.SkipWithError(store.error().c_str());
        return;
    }
    auto sender = start_learn_writer(std::make_shared<DictStorage>(std::move(*store)));
    if (!sender) {
        state.SkipWithError(sender.error().c_str());
        return;
    }
    for (auto _ : state) flush_learn_writer(*sender);
    *sender = LearnSender();
    (void)wait_for_engine_threads(std::chrono::minutes(1));
}
BENCHMARK(BM_FlushIdleWriter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelm
