// Zelm beside two other input methods that Debian ships, on the same inputs in one run:
// librime (luna_pinyin_simp and wubi86 from rime-data) and libime (sc.dict, the zh_CN
// language model and the wbx Wubi table from libime-data). Built only with
// -DZELM_BENCH_PEERS=ON, which scripts/bench.sh sets after installing the peers from
// scripts/bench-packages.txt; the product, its build and its tests never see them.
//
// Each row is one kind of call on a list of inputs, warm (the call made before, the preheat
// cache filled): Zelm's store lookup or composition, the peers' typing of the same keys and
// reading of their candidates. A sentence is typed key by key on Zelm's side too: each
// prefix composed in turn with the input's one grid cache, as the engine does while the
// user types (librime also works on every key; libime takes the keys at once). Every call is timed on its own: p50_us and p99_us, and for
// the peers ratio = their median over Zelm's (above 1: Zelm is faster). The last two rows
// start a new process for each engine that gives its first answer and ends (each engine's
// own small program, bench/first_sentence.cpp): a sentence, and the syllable shi; each row
// shows the time from the start of that program to its answer and the peak resident memory
// of the process.
//
// After the run a plain table of all rows is printed.
#include <benchmark/benchmark.h>

#include <libime/table/tablebaseddictionary.h>
#include <libime/table/tablecontext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "dict/reading_frequency.h"
#include "peer_engines.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/storage.h"
#include "compose/compose.h"
#include "pinyin/parser.h"
#include "pinyin/reading.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm {
namespace {

using peers::libime_pinyin_ime;
using peers::rime_session;
using peers::rime_start;
using peers::rime_type;

enum class Kind { Wubi, Pinyin, Abbreviation, Sentence };

struct Row {
    std::string name;
    Kind kind;
    std::vector<std::string> inputs;
};

enum Engine { ZELM = 0, RIME = 1, LIBIME = 2, ENGINES = 3 };
constexpr const char* ENGINE_NAMES[ENGINES] = {"zelm", "librime", "libime"};

// The medians and 99th percentiles of every row, for the ratios and the closing table.
struct Figures {
    double p50 = 0, p99 = 0;
    bool done = false;
};
std::map<std::string, std::array<Figures, ENGINES>>& figures() {
    static std::map<std::string, std::array<Figures, ENGINES>> all;
    return all;
}
std::vector<std::string>& row_order() {
    static std::vector<std::string> order;
    return order;
}

const std::vector<std::string> SENTENCES = {
    "nihao", "women", "zhongguo", "xiexie", "jintian",
    "nihaoma", "zhongguoren", "tianqihao", "womende",
    "woaizhongguo", "jintiantianqi", "zhonghuarenmin", "womenyiqi",
    "woshizhongguoren", "jintiantianqihao", "womenyiqiqu",
    "wojintianhengaoxing", "womendouaizhongguo", "mingtianqushanghai",
    "zhonghuarenmingongheguo", "woaibeijingtiananmen", "womenyiqiquxuexiao",
    "jintianwomenyiqichifan", "womenyiqiquxuexiaoba", "wozaibeijingdaxuexuexi",
    "woaibeijingtiananmentiananmenshangtaiyangsheng", "jintianwomenyiqiquxuexiaoxuexizhongwenba",
    "womenyidingyaobazhegewentijiejuehaole", "mingtianxiawuwomenzaitushuguanlimianjianmian",
    "zhegewentiwomenxuyaozixiyanjiuyixia",
};

std::vector<std::string> sentences_of(std::size_t syllables) {
    std::vector<std::string> out;
    for (const std::string& s : SENTENCES)
        if (parse_pinyin(s).size() == syllables) out.push_back(s);
    return out;
}

// ---------------------------------------------------------------- Zelm

struct ZelmSide {
    std::filesystem::path folder;
    std::shared_ptr<DictStorage> store;
    ~ZelmSide() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

ZelmSide& zelm() {
    static ZelmSide* side = [] {
        auto* z = new ZelmSide;
        z->folder = bench::copy_shipped_store("peers");
        auto s = open_storage(z->folder / "zelm.lmdb");
        if (!s) {
            std::fprintf(stderr, "cannot open the store: %s\n", s.error().c_str());
            std::exit(1);
        }
        z->store = std::make_shared<DictStorage>(std::move(*s));
        set_char_frequency_store(z->store);
        bench::set_preheat(*z->store, true, 4);
        static std::unique_ptr<ZelmSide> owner(z);
        return z;
    }();
    return *side;
}

std::size_t zelm_call(Kind kind, const std::string& input) {
    ZelmSide& z = zelm();
    switch (kind) {
        case Kind::Wubi: return lookup_code(*z.store, z.store->wubi86, input, CandidateSource::code_table()).size();
        case Kind::Pinyin: return lookup_pinyin_with_tone(*z.store, input, false).size();
        case Kind::Abbreviation: return lookup_jianpin(*z.store, input, 500).size();
        case Kind::Sentence: {
            // Typed key by key, as the peers are: every prefix composed with the one grid
            // cache that the engine keeps for an input, which starts empty.
            GridCache cache;
            std::size_t n = 0;
            for (std::size_t len = 1; len <= input.size(); ++len)
                n = compose_pinyin(std::string_view(input).substr(0, len), *z.store, 1, cache).size();
            return n;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- librime

struct RimeSide {
    RimeApi* api = nullptr;
    RimeSessionId pinyin = 0;
    RimeSessionId wubi = 0;
};

std::filesystem::path rime_user_folder() {
    return std::filesystem::temp_directory_path() / ("zelm-bench-peers-rime-" + std::to_string(platform::current_process_id()));
}

RimeSide& rime() {
    static RimeSide* side = [] {
        auto* r = new RimeSide;
        r->api = rime_get_api();
        const auto folder = rime_user_folder();
        std::filesystem::create_directories(folder);
        rime_start(r->api, folder.string(), true);
        r->pinyin = rime_session(r->api, "luna_pinyin_simp");
        r->wubi = rime_session(r->api, "wubi86");
        return r;
    }();
    return *side;
}

std::size_t rime_call(Kind kind, const std::string& input) {
    RimeSide& r = rime();
    return rime_type(r.api, kind == Kind::Wubi ? r.wubi : r.pinyin, input);
}

// ---------------------------------------------------------------- libime

struct LibimeSide {
    std::unique_ptr<libime::PinyinIME> ime;
    std::unique_ptr<libime::PinyinContext> pinyin;
    std::unique_ptr<libime::TableBasedDictionary> table;
    std::unique_ptr<libime::UserLanguageModel> table_model;
    std::unique_ptr<libime::TableContext> wubi;
};

LibimeSide& libime_side() {
    static LibimeSide* side = [] {
        auto* l = new LibimeSide;
        l->ime = libime_pinyin_ime();
        l->pinyin = std::make_unique<libime::PinyinContext>(l->ime.get());
        l->table = std::make_unique<libime::TableBasedDictionary>();
        l->table->load(LIBIME_DATA "/wbx.main.dict", libime::TableFormat::Binary);
        l->table_model = std::make_unique<libime::UserLanguageModel>(LIBIME_MODEL);
        l->wubi = std::make_unique<libime::TableContext>(*l->table, *l->table_model);
        return l;
    }();
    return *side;
}

std::size_t libime_call(Kind kind, const std::string& input) {
    LibimeSide& l = libime_side();
    if (kind == Kind::Wubi) {
        l.wubi->clear();
        l.wubi->type(input);
        return static_cast<std::size_t>(l.wubi->candidates().size());
    }
    l.pinyin->clear();
    l.pinyin->type(input);
    return l.pinyin->candidates().size();
}

// ---------------------------------------------------------------- timed rows

void run_row(benchmark::State& state, const Row& row, Engine engine) {
    std::vector<double> ns;
    ns.reserve(1 << 16);
    std::size_t i = 0;
    double results = 0;
    // One untimed round: every engine's first call of an input builds what it keeps.
    for (const std::string& input : row.inputs) {
        switch (engine) {
            case ZELM: zelm_call(row.kind, input); break;
            case RIME: rime_call(row.kind, input); break;
            case LIBIME: libime_call(row.kind, input); break;
            default: break;
        }
    }
    for (auto _ : state) {
        const std::string& input = row.inputs[i++ % row.inputs.size()];
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t n = 0;
        switch (engine) {
            case ZELM: n = zelm_call(row.kind, input); break;
            case RIME: n = rime_call(row.kind, input); break;
            case LIBIME: n = libime_call(row.kind, input); break;
            default: break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(n);
        results += static_cast<double>(n);
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    state.counters["results"] = results / static_cast<double>(std::max<std::size_t>(ns.size(), 1));
    bench::report_quantiles(state, ns);
    Figures& f = figures()[row.name][engine];
    f.p50 = state.counters["p50_us"];
    f.p99 = state.counters["p99_us"];
    f.done = true;
    const Figures& z = figures()[row.name][ZELM];
    if (engine != ZELM && z.done && z.p50 > 0) state.counters["ratio"] = f.p50 / z.p50;
}

// ---------------------------------------------------------------- a new process

// The first answer of a new process: the sentence of a long input, or (with `keys`) the
// first candidate of one syllable. The row's first figure is the time the engine took from
// the start of its program to the answer (median), the second the peak resident memory; the
// wall time from the spawn to the end of the process, which also counts the system's start
// of a program, is given as a counter.
void BM_FirstAnswerInANewProcess(benchmark::State& state, Engine engine, const std::string& row,
                                 const std::string& keys) {
    std::string data;
    if (engine == ZELM) data = (zelm().folder / "zelm.lmdb").string();
    if (engine == LIBIME) data = "-";
    if (engine == RIME) {
        rime();  // deployed once, as after an installation
        data = rime_user_folder().string();
    }
    const auto out_file = std::filesystem::temp_directory_path() /
                          ("zelm-bench-peers-child-" + std::to_string(platform::current_process_id()));
    std::vector<std::string> args{data, out_file.string()};
    if (!keys.empty()) args.push_back(keys);
    std::vector<double> ms, answer_ms;
    double peak_mb = 0;
    std::string answer;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Each engine's own small program, which links that engine alone.
        auto pid = platform::spawn_process(platform::program_file(std::string("zelm-first-sentence-") + ENGINE_NAMES[engine]),
                                           args);
        if (!pid) {
            state.SkipWithError(pid.error().c_str());
            return;
        }
        auto code = platform::wait_process(*pid);
        const auto t1 = std::chrono::steady_clock::now();
        if (!code || *code != 0) {
            state.SkipWithError("the child gave no answer");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        long kb = 0, us = 0;
        std::ifstream(out_file) >> kb >> us >> answer;
        answer_ms.push_back(static_cast<double>(us) / 1000.0);
        peak_mb = std::max(peak_mb, static_cast<double>(kb) / 1024.0);
    }
    std::filesystem::remove(out_file);
    std::sort(ms.begin(), ms.end());
    std::sort(answer_ms.begin(), answer_ms.end());
    Figures& f = figures()[row][engine];
    f.p50 = answer_ms[answer_ms.size() / 2];
    f.p99 = peak_mb;  // this row's second figure is the memory
    f.done = true;
    state.counters["answer_ms"] = f.p50;
    state.counters["wall_ms"] = ms[ms.size() / 2];
    state.counters["peak_mb"] = peak_mb;
    state.SetLabel(answer);
    const Figures& z = figures()[row][ZELM];
    if (engine != ZELM && z.done && z.p50 > 0) state.counters["ratio"] = f.p50 / z.p50;
}

// ---------------------------------------------------------------- rows and table

std::vector<Row> make_rows() {
    ZelmSide& z = zelm();
    std::vector<Row> rows;
    rows.push_back({"wubi86 wqvb", Kind::Wubi, {"wqvb"}});
    rows.push_back({"wubi86 wq", Kind::Wubi, {"wq"}});
    rows.push_back({"wubi86 g", Kind::Wubi, {"g"}});
    {
        // Codes of one to four letters from the table itself.
        std::map<std::size_t, std::vector<std::string>> by_len;
        auto txn = z.store->env.begin_read();
        if (txn) {
            (void)txn->for_each(z.store->wubi86, [&](const lmdb::Entry& e) {
                if (!e.key.empty() && e.key.size() <= 4) by_len[e.key.size()].emplace_back(e.key);
            });
        }
        Row r{"wubi86 codes of 1-4 letters", Kind::Wubi, {}};
        for (auto& [len, codes] : by_len) {
            auto some = bench::spread(codes, 16);
            r.inputs.insert(r.inputs.end(), some.begin(), some.end());
        }
        rows.push_back(std::move(r));
    }
    rows.push_back({"pinyin shi", Kind::Pinyin, {"shi"}});
    rows.push_back({"pinyin nihao", Kind::Pinyin, {"nihao"}});
    {
        std::vector<std::string> one;
        auto txn = z.store->env.begin_read();
        if (txn) {
            (void)txn->for_each(z.store->pinyin, [&](const lmdb::Entry& e) {
                if (parse_pinyin(e.key).size() == 1) one.emplace_back(e.key);
            });
        }
        rows.push_back({"pinyin one syllable", Kind::Pinyin, bench::spread(one, 64)});
    }
    rows.push_back({"abbreviation zg", Kind::Abbreviation, {"zg"}});
    rows.push_back({"abbreviations", Kind::Abbreviation,
                    {"zg", "nh", "wm", "sj", "dx", "zgr", "zgrm", "bj", "xs", "jt", "wmd", "gj", "zy", "rm"}});
    rows.push_back({"sentence 4 syllables", Kind::Sentence, sentences_of(4)});
    rows.push_back({"sentence 8 syllables", Kind::Sentence, sentences_of(8)});
    rows.push_back({"sentence 14 syllables", Kind::Sentence, sentences_of(14)});
    return rows;
}

void print_table() {
    std::printf("\n%-36s %21s %29s %29s\n", "row", "zelm p50 / p99", "librime p50 / p99 (ratio)",
                "libime p50 / p99 (ratio)");
    for (const std::string& name : row_order()) {
        const auto& f = figures()[name];
        if (std::none_of(f.begin(), f.end(), [](const Figures& e) { return e.done; })) continue;  // filtered out
        std::printf("%-36s", name.c_str());
        for (int e = 0; e < ENGINES; ++e) {
            if (!f[e].done) {
                std::printf(" %29s", "-");
                continue;
            }
            char cell[64];
            if (e == ZELM)
                std::snprintf(cell, sizeof cell, "%9.1f / %9.1f", f[e].p50, f[e].p99);
            else
                std::snprintf(cell, sizeof cell, "%9.1f / %9.1f (%5.1fx)", f[e].p50, f[e].p99,
                              f[ZELM].p50 > 0 ? f[e].p50 / f[ZELM].p50 : 0.0);
            std::printf(e == ZELM ? " %21s" : " %29s", cell);
        }
        std::printf("\n");
    }
    std::printf("(us per call, warm; ratio = the peer's median over Zelm's; the new-process rows: ms from the start of\n"
                " the program to the first answer, and peak MB; the wall time with the system's start of the program is\n"
                " the benchmark's counter wall_ms)\n");
}

}  // namespace
}  // namespace zelm

int main(int argc, char** argv) {
    using namespace zelm;
    benchmark::Initialize(&argc, argv);
    static const std::vector<Row> rows = make_rows();
    for (const Row& row : rows) {
        row_order().push_back(row.name);
        for (int e = 0; e < ENGINES; ++e) {
            const auto engine = static_cast<Engine>(e);
            benchmark::RegisterBenchmark((row.name + "/" + ENGINE_NAMES[e]).c_str(),
                                         [&row, engine](benchmark::State& s) { run_row(s, row, engine); });
        }
    }
    // The first answers of a new process: a sentence, and one syllable.
    static const std::pair<std::string, std::string> process_rows[] = {
        {"first sentence, new process (ms, MB)", ""},
        {"first shi, new process (ms, MB)", "shi"},
    };
    for (const auto& [row, keys] : process_rows) {
        row_order().push_back(row);
        const std::string name = keys.empty() ? "first sentence in a new process/" : "first " + keys + " in a new process/";
        for (int e = 0; e < ENGINES; ++e) {
            const auto engine = static_cast<Engine>(e);
            benchmark::RegisterBenchmark((name + ENGINE_NAMES[e]).c_str(),
                                         [engine, &row = row, &keys = keys](benchmark::State& s) {
                                             BM_FirstAnswerInANewProcess(s, engine, row, keys);
                                         })
                ->Iterations(7)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    benchmark::Shutdown();
    return 0;
}
