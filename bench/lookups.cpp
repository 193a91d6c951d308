// Lookups on the shipped store, as a new user's store has it after the first start: the
// shipped data.mdb copied into a folder of its own and opened the ordinary way.
//
// Every call is timed on its own, so besides Google Benchmark's mean each benchmark
// reports the median (p50_us) and the 99th percentile (p99_us) of single calls. The last
// argument of each benchmark is the preheat cache: 0 cold (empty, every frequency read
// from the store), 1 warm (filled the way the preheat run fills it).
//
// Goals on this machine: a Wubi code well under 20 us, pinyin "nihao" under 50 us, an
// 8-syllable composition under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "compose/compose.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "engine/learn_writer.h"
#include "pinyin/parser.h"
#include "pinyin/reading.h"

namespace zelm {
namespace {

// The user's store for the whole run, removed at exit.
struct BenchStore {
    std::filesystem::path folder;
    std::shared_ptr<DictStorage> store;
    // Inputs taken from the store's own tables.
    std::map<int, std::vector<std::string>> wubi86_codes;  // by length 1..4
    std::map<int, std::vector<std::string>> wubi98_codes;
    std::vector<std::string> pinyin_one;      // one syllable
    std::vector<std::string> pinyin_several;  // two or more syllables

    ~BenchStore() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

std::map<int, std::vector<std::string>> codes_by_length(const DictStorage& s, const lmdb::Db& table) {
    std::map<int, std::vector<std::string>> all;
    auto txn = s.env.begin_read();
    if (txn) {
        (void)txn->for_each(table, [&](const lmdb::Entry& e) {
            if (e.key.size() >= 1 && e.key.size() <= 4) all[static_cast<int>(e.key.size())].emplace_back(e.key);
        });
    }
    for (auto& [len, codes] : all) codes = bench::spread(codes, 256);
    return all;
}

BenchStore& bench_store() {
    static BenchStore* b = [] {
        auto* out = new BenchStore;
        out->folder = bench::copy_shipped_store("lookups");
        auto s = open_storage(out->folder / "zelm.lmdb");
        if (!s) {
            std::fprintf(stderr, "cannot open the store: %s\n", s.error().c_str());
            std::exit(1);
        }
        out->store = std::make_shared<DictStorage>(std::move(*s));
        // As the engine does: single characters are weighed by this store's frequencies.
        set_char_frequency_store(out->store);
        out->wubi86_codes = codes_by_length(*out->store, out->store->wubi86);
        out->wubi98_codes = codes_by_length(*out->store, out->store->wubi98);
        std::vector<std::string> one, several;
        auto txn = out->store->env.begin_read();
        if (txn) {
            (void)txn->for_each(out->store->pinyin, [&](const lmdb::Entry& e) {
                (parse_pinyin(e.key).size() == 1 ? one : several).emplace_back(e.key);
            });
        }
        out->pinyin_one = bench::spread(one, 256);
        out->pinyin_several = bench::spread(several, 256);
        static std::unique_ptr<BenchStore> owner(out);  // removes the folder at exit
        return out;
    }();
    return *b;
}

// Fills the cache as the preheat run does (use counts, static frequencies, Wubi hot
// words), or leaves it empty.
void set_preheat(bool warm) { bench::set_preheat(*bench_store().store, warm, 4); }

// Times every call; reports mean (Google Benchmark), median and 99th percentile.
template <class F>
void time_calls(benchmark::State& state, const std::vector<std::string>& inputs, F&& call) {
    if (inputs.empty()) {
        state.SkipWithError("no inputs");
        return;
    }
    std::vector<double> ns;
    ns.reserve(1 << 16);
    std::size_t i = 0;
    double results = 0;
    for (auto _ : state) {
        const std::string& input = inputs[i++ % inputs.size()];
        const auto t0 = std::chrono::steady_clock::now();
        auto r = call(input);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r);
        results += static_cast<double>(r.size());
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    state.counters["results"] = results / static_cast<double>(ns.size());
    bench::report_quantiles(state, std::move(ns));
}

// ---------------------------------------------------------------- Wubi

// Args: edition (86, 98), code length (1..4), warm.
void BM_WubiCode(benchmark::State& state) {
    BenchStore& b = bench_store();
    const int edition = static_cast<int>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    set_preheat(state.range(2) != 0);
    const auto& codes = (edition == 98 ? b.wubi98_codes : b.wubi86_codes)[length];
    const lmdb::Db& table = b.store->wubi_table(edition);
    time_calls(state, codes, [&](const std::string& code) {
        return lookup_code(*b.store, table, code, CandidateSource::code_table());
    });
}
BENCHMARK(BM_WubiCode)->ArgsProduct({{86, 98}, {1, 2, 3, 4}, {0, 1}})->ArgNames({"edition", "len", "warm"});

// Args: edition, limit (10, 50), warm. Inputs: codes of 1 to 3 letters, whose longer codes
// make the prefix walk.
void BM_WubiPrefix(benchmark::State& state) {
    BenchStore& b = bench_store();
    const int edition = static_cast<int>(state.range(0));
    const auto limit = static_cast<std::size_t>(state.range(1));
    set_preheat(state.range(2) != 0);
    auto& by_len = edition == 98 ? b.wubi98_codes : b.wubi86_codes;
    std::vector<std::string> codes;
    for (int len = 1; len <= 3; ++len) {
        auto some = bench::spread(by_len[len], 64);
        codes.insert(codes.end(), some.begin(), some.end());
    }
    const lmdb::Db& table = b.store->wubi_table(edition);
    time_calls(state, codes, [&](const std::string& code) {
        return lookup_code_with_use_counts(*b.store, code, table, false, limit);
    });
}
BENCHMARK(BM_WubiPrefix)->ArgsProduct({{86, 98}, {10, 50}, {0, 1}})->ArgNames({"edition", "limit", "warm"});

// Args: warm. Short inputs as they come while one types (a Wubi code of one or two
// letters, one syllable, a two-letter abbreviation), with a committed word written the way
// the learn writer writes it (its static frequency raised, its contexts kept) after every
// fourth lookup: the kept answers meet the commits that typing makes.
void BM_ShortInputsBetweenCommits(benchmark::State& state) {
    BenchStore& b = bench_store();
    set_preheat(state.range(0) != 0);
    DictStorage& s = *b.store;
    const auto one = bench::spread(b.wubi86_codes[1], 25);
    const auto two = bench::spread(b.wubi86_codes[2], 64);
    const auto syllables = bench::spread(b.pinyin_one, 64);
    std::vector<std::string> words;  // committed in turn: the first word of each two-letter code
    for (const auto& code : two) {
        auto list = lookup_code(s, s.wubi86, code, CandidateSource::code_table());
        if (!list.empty()) words.push_back(list.front().text);
    }
    const std::vector<std::string> abbreviations = {"nh", "zg", "wm", "dj", "sj", "xs", "gz", "rm"};
    std::vector<double> ns;
    std::size_t i = 0;
    LearnWriterState writer;
    for (auto _ : state) {
        if (i % 4 == 0) {
            state.PauseTiming();
            std::vector<LearnEvent> batch;
            batch.push_back(LearnedWord{words[(i / 4) % words.size()], words[(i / 4 + 1) % words.size()],
                                        std::nullopt, std::nullopt});
            commit_learn_batch(s, batch, writer);
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t n = 0;
        const std::size_t turn = i / 4;
        if (i % 4 == 0) {
            n = lookup_code(s, s.wubi86, one[turn % one.size()], CandidateSource::code_table()).size();
        } else if (i % 4 == 1) {
            n = lookup_code(s, s.wubi86, two[turn % two.size()], CandidateSource::code_table()).size();
        } else if (i % 4 == 2) {
            n = lookup_pinyin_with_tone(s, syllables[turn % syllables.size()], false).size();
        } else {
            n = lookup_jianpin(s, abbreviations[turn % abbreviations.size()], 500).size();
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(n);
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        ++i;
    }
    bench::report_quantiles(state, std::move(ns));
}
BENCHMARK(BM_ShortInputsBetweenCommits)->Arg(0)->Arg(1)->ArgName("warm")->Iterations(20000);

// ---------------------------------------------------------------- pinyin

// Args: syllables (1: one, 2: several), warm.
void BM_Pinyin(benchmark::State& state) {
    BenchStore& b = bench_store();
    set_preheat(state.range(1) != 0);
    const auto& inputs = state.range(0) == 1 ? b.pinyin_one : b.pinyin_several;
    time_calls(state, inputs, [&](const std::string& input) { return lookup_pinyin_with_tone(*b.store, input, false); });
}
BENCHMARK(BM_Pinyin)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"syllables", "warm"});

void BM_PinyinNihao(benchmark::State& state) {
    BenchStore& b = bench_store();
    set_preheat(state.range(0) != 0);
    time_calls(state, {"nihao"}, [&](const std::string& input) { return lookup_pinyin_with_tone(*b.store, input, false); });
}
BENCHMARK(BM_PinyinNihao)->Arg(0)->Arg(1)->ArgName("warm");

// Args: limit (10, 50), warm. Inputs: typed beginnings of one and of several syllables.
void BM_PinyinPrefix(benchmark::State& state) {
    BenchStore& b = bench_store();
    const auto limit = static_cast<std::size_t>(state.range(0));
    set_preheat(state.range(1) != 0);
    static const std::vector<std::string> inputs = {"n",    "ni",   "nih",     "niha", "zh",      "zho",
                                                    "zhon", "zhongg", "zhonggu", "wom", "sh",     "shij",
                                                    "xian", "ch",   "chu",     "b",    "bei",     "beij",
                                                    "d",    "da",   "dax",     "w",    "women",   "jint"};
    time_calls(state, inputs, [&](const std::string& input) { return lookup_pinyin_prefix(*b.store, input, limit); });
}
BENCHMARK(BM_PinyinPrefix)->ArgsProduct({{10, 50}, {0, 1}})->ArgNames({"limit", "warm"});

// Args: warm. The engine's abbreviation path asks for 500.
void BM_Jianpin500(benchmark::State& state) {
    BenchStore& b = bench_store();
    set_preheat(state.range(0) != 0);
    static const std::vector<std::string> inputs = {"zg", "nh", "wm", "sj", "dx", "zgr", "zgrm", "bj",
                                                    "s",  "w",  "xs", "jt", "wmd", "gj", "zy",  "rm"};
    time_calls(state, inputs, [&](const std::string& input) { return lookup_jianpin(*b.store, input, 500); });
}
BENCHMARK(BM_Jianpin500)->Arg(0)->Arg(1)->ArgName("warm");

// ---------------------------------------------------------------- composition

// Args: syllables (2..8), warm. Each call starts with an empty grid cache, as the first
// key press of a new input does.
void BM_Compose(benchmark::State& state) {
    BenchStore& b = bench_store();
    const auto want = static_cast<std::size_t>(state.range(0));
    set_preheat(state.range(1) != 0);
    static const std::vector<std::string> sentences = {
        "nihao", "women", "zhongguo", "xiexie", "jintian",
        "nihaoma", "zhongguoren", "tianqihao", "womende",
        "woaizhongguo", "jintiantianqi", "zhonghuarenmin", "womenyiqi",
        "woshizhongguoren", "jintiantianqihao", "womenyiqiqu",
        "wojintianhengaoxing", "womendouaizhongguo", "mingtianqushanghai",
        "zhonghuarenmingongheguo", "woaibeijingtiananmen", "womenyiqiquxuexiao",
        "jintianwomenyiqichifan", "womenyiqiquxuexiaoba", "wozaibeijingdaxuexuexi",
    };
    std::vector<std::string> inputs;
    for (const std::string& s : sentences) {
        if (parse_pinyin(s).size() == want) inputs.push_back(s);
    }
    time_calls(state, inputs, [&](const std::string& input) {
        GridCache grid_cache;
        return compose_pinyin(input, *b.store, 1, grid_cache);
    });
}
BENCHMARK(BM_Compose)->ArgsProduct({{2, 3, 4, 5, 6, 7, 8}, {0, 1}})->ArgNames({"syllables", "warm"});

// Args: warm. Sentences typed letter by letter, one grid cache for the whole sentence as
// the engine keeps it between key presses; every prefix of three letters or more is one
// timed call. Prefixes that end in a bare initial ("woaizh") also build the grid that reads
// every letter as an initial, which is where a typed sentence's slow keys come from.
void BM_ComposeTyped(benchmark::State& state) {
    BenchStore& b = bench_store();
    set_preheat(state.range(0) != 0);
    const std::vector<std::string>& sentences = bench::typed_sentences();
    std::vector<double> ns;
    double results = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& sentence = sentences[next++ % sentences.size()];
        GridCache grid_cache;
        for (std::size_t len = 3; len <= sentence.size(); ++len) {
            const std::string_view input(sentence.data(), len);
            const auto t0 = std::chrono::steady_clock::now();
            auto r = compose_pinyin(input, *b.store, 20, grid_cache);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(r);
            results += static_cast<double>(r.size());
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    state.counters["keys"] = static_cast<double>(ns.size());
    bench::report_quantiles(state, std::move(ns));
}
BENCHMARK(BM_ComposeTyped)->Arg(0)->Arg(1)->ArgName("warm")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelm
