// One key press of the candidate engine, push_input_char to the rows, on the shipped store
// with a heavy user's learned data (100k usage records: synthetic codes and words, and the
// words of real Wubi codes and pinyin readings under them), in every input mode, with
// prefix matching on and off, warm (the preheat cache filled as the preheat run fills it)
// and cold (an empty preheat cache).
//
// Each input is typed from the start, key by key, and every key press is timed on its own:
// besides Google Benchmark's mean each benchmark reports the median (p50_us) and the 99th
// percentile (p99_us) of single presses.
//
// Goals on this machine: p99 warm under 1 ms in every mode (aim: 500 us); the fourth key of
// a Wubi code under 100 us; cold under 5 ms; the second letter of a pinyin input, with its
// 500 abbreviation matches, under 1 ms p99 warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/manager.h"
#include "dict/encoding.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/engine.h"
#include "engine/engine_threads.h"
#include "engine/learning.h"
#include "engine/selection.h"
#include "pinyin/parser.h"
#include "pinyin/shuangpin.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr int SYNTHETIC_RECORDS = 90000;
constexpr std::size_t REAL_RECORDS = 10000;
constexpr std::uint64_t BASE_TIME = 1'700'000'000;

using bench::spread;

struct Bench {
    std::filesystem::path folder;  // holds zelm.lmdb and the data folder
    std::unique_ptr<Engine> engine;
    std::vector<std::string> wubi86_codes;  // four letters
    std::vector<std::string> wubi98_codes;
    std::vector<std::string> pinyin;        // 1 to 12 letters
    std::vector<std::string> shuangpin;     // the same readings typed in 小鹤
    std::vector<std::string> initials;      // two letters: abbreviation keys

    ~Bench() {
        if (engine) {
            flush_learn_writer(engine->learn_sender);
            engine.reset();
        }
        (void)wait_for_engine_threads(std::chrono::minutes(1));
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

std::vector<std::string> keys_of(const DictStorage& s, const lmdb::Db& table, std::size_t min_len, std::size_t max_len) {
    std::vector<std::string> keys;
    auto txn = s.env.begin_read();
    if (!txn) return keys;
    (void)txn->for_each(table, [&](const lmdb::Entry& e) {
        if (e.key.size() >= min_len && e.key.size() <= max_len) keys.emplace_back(e.key);
    });
    return keys;
}

std::vector<std::string> words_of(const DictStorage& s, const lmdb::Db& table, std::string_view key) {
    std::vector<std::string> words;
    auto txn = s.env.begin_read();
    if (!txn) return words;
    auto v = txn->get(table, key);
    if (!v || !*v) return words;
    for (std::string_view w : split_word_list(**v)) {
        if (!w.empty()) words.emplace_back(w);
    }
    return words;
}

// The keys that type each full-pinyin syllable in 小鹤: every pair of keys, expanded.
std::map<std::string, std::string> xiaohe_keys() {
    const ShuangpinScheme scheme = build_shuangpin_tables(ShuangpinSchemeKind::Xiaohe);
    std::map<std::string, std::string> keys;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            const std::string pair{a, b};
            for (const std::string& syllable : expand_shuangpin(scheme, pair)) keys.emplace(syllable, pair);
        }
    }
    return keys;
}

Bench& bench() {
    static Bench* b = [] {
        auto* out = new Bench;
        out->folder = bench::copy_shipped_store("candidates");
        const auto store_folder = out->folder / "zelm.lmdb";
        std::filesystem::create_directories(out->folder / "data");
        {
            auto store = open_storage(store_folder);
            if (!store) {
                std::fprintf(stderr, "%s\n", store.error().c_str());
                std::exit(1);
            }
            const auto all86 = keys_of(*store, store->wubi86, 4, 4);
            const auto all98 = keys_of(*store, store->wubi98, 4, 4);
            const auto all_pinyin = keys_of(*store, store->pinyin, 1, 12);
            out->wubi86_codes = spread(all86, 256);
            out->wubi98_codes = spread(all98, 256);
            out->pinyin = spread(all_pinyin, 256);

            const auto syllable_keys = xiaohe_keys();
            for (const std::string& p : out->pinyin) {
                std::string typed;
                bool whole = true;
                for (const std::string& syllable : parse_pinyin(p)) {
                    auto it = syllable_keys.find(syllable);
                    if (it == syllable_keys.end()) {
                        whole = false;
                        break;
                    }
                    typed += it->second;
                }
                if (whole && !typed.empty()) out->shuangpin.push_back(typed);
            }
            std::set<std::string> pairs;
            for (const std::string& p : all_pinyin) {
                const auto syllables = parse_pinyin(p);
                if (syllables.size() >= 2) pairs.insert(std::string{syllables[0][0], syllables[1][0]});
            }
            out->initials.assign(pairs.begin(), pairs.end());

            // The learned data: synthetic records, then the table's own words under real
            // codes and readings (the ones that ranking and learned Wubi words meet).
            auto txn = store->env.begin_write();
            if (!txn) std::exit(1);
            for (int i = 0; i < SYNTHETIC_RECORDS; ++i) {
                (void)txn->put(store->user_frequency, bench::synthetic_code(i) + ":" + bench::synthetic_word(i),
                               serialize_frequency_record({static_cast<std::uint32_t>(i % 50 + 1), BASE_TIME + i}));
            }
            std::size_t real = 0;
            for (const auto* list : {&all86, &all_pinyin}) {
                const lmdb::Db& table = list == &all86 ? store->wubi86 : store->pinyin;
                for (std::size_t i = 0; i < list->size() && real < REAL_RECORDS; i += 7) {
                    const auto words = words_of(*store, table, (*list)[i]);
                    for (std::size_t w = 0; w < words.size() && w < 3 && real < REAL_RECORDS; ++w, ++real) {
                        (void)txn->put(store->user_frequency, (*list)[i] + ":" + words[w],
                                       serialize_frequency_record({static_cast<std::uint32_t>(real % 9 + 1), BASE_TIME}));
                    }
                }
            }
            if (!txn->commit()) std::exit(1);
        }
        (void)config::init(out->folder / "data");
        auto engine = open_engine(store_folder);
        if (!engine) {
            std::fprintf(stderr, "%s\n", engine.error().c_str());
            std::exit(1);
        }
        out->engine = std::move(*engine);
        static std::unique_ptr<Bench> owner(out);  // ends the engine and removes the folder at exit
        return out;
    }();
    return *b;
}

// Writes config.json for the mode and prefix matching and applies it; waits for the
// full-code tables the mode starts building.
void configure(int mode, bool prefix) {
    Bench& b = bench();
    std::ofstream(b.folder / "data" / "config.json", std::ios::trunc)
        << "{\"input_mode\": " << mode << ", \"prefix_match_enabled\": " << (prefix ? "true" : "false") << "}";
    config::reload();
    reload_engine_config(*b.engine);
    (void)wait_for_engine_threads(std::chrono::minutes(1), 1);  // the learn writer stays
}

// Fills the preheat cache as the preheat run does, or leaves it empty.
void set_preheat(bool warm) { bench::set_preheat(*bench().engine->store, warm, 3); }

// Types the inputs in turn, each from a fresh composition, and times the key presses whose
// place in the input (1 = first key) `timed` accepts.
template <class Timed>
void time_presses(benchmark::State& state, const std::vector<std::string>& inputs, Timed timed) {
    if (inputs.empty()) {
        state.SkipWithError("no inputs");
        return;
    }
    Engine& engine = *bench().engine;
    std::vector<double> ns;
    ns.reserve(1 << 16);
    double rows = 0;
    std::size_t next = 0;
    // The quickest time of each typed press over the rounds: its slowest is the heaviest
    // press, with the machine's own hiccups mostly filtered out.
    std::map<std::pair<std::size_t, std::size_t>, double> quickest;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t input = next++ % inputs.size();
        const std::u32string keys = utf8::to_u32(inputs[input]);
        reset_input(engine);
        clear_composition(engine);
        state.ResumeTiming();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            auto result = push_input_char(engine, keys[k]);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(result);
            if (!timed(k + 1)) continue;
            rows += static_cast<double>(result.size());
            const double t = std::chrono::duration<double, std::nano>(t1 - t0).count();
            ns.push_back(t);
            auto [it, fresh] = quickest.try_emplace({input, k + 1}, t);
            if (!fresh) it->second = std::min(it->second, t);
        }
    }
    if (ns.empty()) return;
    state.counters["presses"] = static_cast<double>(ns.size());
    state.counters["rows"] = rows / static_cast<double>(ns.size());
    bench::report_quantiles(state, std::move(ns));
    const auto heaviest = std::max_element(quickest.begin(), quickest.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string& typed = inputs[heaviest->first.first];
    state.counters["heaviest_us"] = heaviest->second / 1000.0;
    state.SetLabel("heaviest " + utf8::from_u32(utf8::to_u32(typed).substr(0, heaviest->first.second)));
}

const std::vector<std::string>& inputs_for(int mode) {
    Bench& b = bench();
    static std::vector<std::string> mixed = [&] {
        std::vector<std::string> all = spread(b.wubi86_codes, 128);
        for (const auto& p : spread(b.pinyin, 128)) all.push_back(p);
        return all;
    }();
    switch (mode) {
        case 0: return b.wubi86_codes;
        case 1: return b.wubi98_codes;
        case 2: return b.wubi98_codes;
        case 3: return b.pinyin;
        case 4: return b.shuangpin;
        default: return mixed;
    }
}

// Args: mode (0..5), prefix (0, 1), warm (0, 1). Every key press of every input.
void BM_KeyPress(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    configure(mode, state.range(1) != 0);
    set_preheat(state.range(2) != 0);
    time_presses(state, inputs_for(mode), [](std::size_t) { return true; });
}
BENCHMARK(BM_KeyPress)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {0, 1}})
    ->ArgNames({"mode", "prefix", "warm"})
    ->Unit(benchmark::kMicrosecond);

// Args: mode (0, 1), prefix, warm. Only the fourth key of a four-letter Wubi code.
void BM_WubiFourthKey(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    configure(mode, state.range(1) != 0);
    set_preheat(state.range(2) != 0);
    time_presses(state, inputs_for(mode), [](std::size_t place) { return place == 4; });
}
BENCHMARK(BM_WubiFourthKey)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"mode", "prefix", "warm"})
    ->Unit(benchmark::kMicrosecond);

// Args: warm. Pinyin with prefix matching: the second letter of two initials, which asks
// for 500 abbreviation matches.
void BM_PinyinTwoInitials(benchmark::State& state) {
    configure(3, true);
    set_preheat(state.range(0) != 0);
    time_presses(state, bench().initials, [](std::size_t place) { return place == 2; });
}
BENCHMARK(BM_PinyinTwoInitials)->Arg(0)->Arg(1)->ArgName("warm")->Unit(benchmark::kMicrosecond);

// Args: warm. Pinyin with prefix matching: sentences typed key by key, each committed with
// its first candidate as Space commits it, so every sentence meets the learning of the
// ones before it. Every key press is timed; the slow ones are those where the input ends in
// a bare initial (woaizh), which also reads every letter as an initial.
void BM_TypedSentences(benchmark::State& state) {
    configure(3, true);
    set_preheat(state.range(0) != 0);
    const std::vector<std::string>& sentences = bench::typed_sentences();
    Engine& engine = *bench().engine;
    std::vector<double> ns;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::u32string keys = utf8::to_u32(sentences[next++ % sentences.size()]);
        for (char32_t key : keys) {
            const auto t0 = std::chrono::steady_clock::now();
            auto rows = push_input_char(engine, key);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rows);
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
        const std::string code = engine.input;
        if (auto word = select_candidate(engine, 0, 0)) record_commit_usage(engine, code, *word, {});
        reset_input(engine);
        clear_composition(engine);
    }
    state.counters["presses"] = static_cast<double>(ns.size());
    bench::report_quantiles(state, std::move(ns));
}
BENCHMARK(BM_TypedSentences)->Arg(0)->Arg(1)->ArgName("warm")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelm
