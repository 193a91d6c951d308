#pragma once
// What the benchmark programs share besides their copy of the shipped store: inputs spread
// over a table, a heavy user's synthetic learned records, the preheat cache filled as the
// preheat run fills it, and the median and 99th percentile of single timed calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dict/frequency.h"
#include "dict/preheat_cache.h"
#include "dict/preheat_reads.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "shipped_store.h"
#include "util/utf8.h"

namespace zelm::bench {

// Up to `n` items spread evenly over `all`, so the inputs cover the whole table.
inline std::vector<std::string> spread(const std::vector<std::string>& all, std::size_t n) {
    if (all.size() <= n) return all;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(all[i * all.size() / n]);
    return out;
}

// The i-th synthetic learned record: a four-letter code and a two-character word, spread
// over the CJK block so that they rarely meet the tables' own words.
inline std::string synthetic_code(int i) {
    std::string code;
    for (int n = i; code.size() < 4; n /= 25) code.push_back(static_cast<char>('a' + n % 25));
    return code;
}
inline std::string synthetic_word(int i) {
    std::string word;
    utf8::append(word, static_cast<char32_t>(0x4E00 + i % 20000));
    utf8::append(word, static_cast<char32_t>(0x4E00 + (i * 7 + 3) % 20000));
    return word;
}

// Empties the preheat cache; when `warm`, fills it from the store as the preheat run does
// (use counts, static frequencies, the Wubi hot words of codes up to `hot_code_len`).
inline void set_preheat(const DictStorage& store, bool warm, std::size_t hot_code_len) {
    PreheatCache& cache = *preheat_cache();
    reset_preheat_cache(cache);
    cache.enabled.store(true);
    if (!warm) return;
    for (const UserFrequencyEntry& e : list_user_frequencies(store)) {
        preheat_insert(cache.user_freq, e.code, e.word, e.use_count);
    }
    cache.publish_stage(PREHEAT_STAGE_USER_FREQ);
    for (const WordCount& w : load_static_frequencies(store)) cache.static_freq.insert_or_assign(w.word, w.count);
    cache.publish_stage(PREHEAT_STAGE_STATIC_FREQ);
    for (HotWordList& list : load_wubi_hot_words(store, hot_code_len)) {
        cache.wubi_hot.insert_or_assign(list.code, std::move(list.words));
    }
    cache.publish_stage(PREHEAT_STAGE_WUBI_HOT);
}

// Sentences as a user types them in full pinyin, each ending with Space: the typed-sentence
// benchmarks of the composition, the engine and the key-press round trip all type these.
inline const std::vector<std::string>& typed_sentences() {
    static const std::vector<std::string> s = {
        "woaizhongguo",        "jintiantianqihenhao", "womenyiqiqukankan",   "zhegewentihenzhongyao",
        "tamenzaixuexiaoxuexi", "mingtianjianmian",    "nizaiganshenme",      "zhongguorenmin",
        "xiexienidebangzhu",   "wozhidaole",          "zhegeshijieshang",    "dajiahao",
        "womenxianzaikaishi",  "qingniduoduozhijiao", "zheshiyigehaozhuyi",  "wobuzhidaozenmeban",
        "tamingtianhuilai",    "nikanzhegezenmeyang", "womendouhenxihuan",   "zuijingongzuohenmang",
        "wanshangyiqichifan",  "zhejianshiqinghenzhongyao", "nideyisishishenme", "xiacizaijian",
    };
    return s;
}

// The median (p50_us) and 99th percentile (p99_us) of single timings in nanoseconds.
inline void report_quantiles(benchmark::State& state, std::vector<double> ns) {
    if (ns.empty()) return;
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) {
        return ns[std::min(ns.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ns.size())))];
    };
    state.counters["p50_us"] = at(0.50) / 1000.0;
    state.counters["p99_us"] = at(0.99) / 1000.0;
}

}  // namespace zelm::bench
