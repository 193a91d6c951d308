// The strict JSON reader and the compact writer on the shapes the system really reads and
// writes: a configuration-sized pretty object, one small stored record, and a long array
// of records such as a cloud dictionary's entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "json/reader.h"
#include "json/tree.h"
#include "json/writer.h"

namespace zelm::json {
namespace {

// Builds the text in memory through the writer, so the two config benchmarks need no file and get
// the same bytes on every run.
std::string config_like_text() {
    Writer w(Layout::Pretty);
    w.begin_object();
    for (int i = 0; i < 40; ++i) {
        std::string key = std::string("setting_").append(std::to_string(i));
        // The remainder picks the value's type, so the 40 settings hold eight of each: setting_6
        // gives remainder 1 and true, setting_7 gives remainder 2 and 0.25 * 7 = 1.75.
        switch (i % 5) {
            case 0: w.key(key).integer(i * 7); break;
            case 1: w.key(key).boolean(i % 2 == 0); break;
            case 2: w.key(key).number(0.25 * i); break;
            case 3: w.key(key).string("候选词"); break;
            case 4: w.key(key).unsigned_integer(1700000000u + static_cast<unsigned>(i)); break;
        }
    }
    w.key("enabled_fuzzy_rules").begin_array();
    for (const char* r : {"zh↔z", "ch↔c", "sh↔s", "n↔l", "an↔ang", "en↔eng", "in↔ing", "o↔u"}) w.string(r);
    w.end_array();
    w.key("custom_fuzzy_rules").begin_array();
    for (int i = 0; i < 6; ++i) {
        w.begin_object().key("id").string(std::string("r").append(std::to_string(i))).key("from").string("an").key("to").string("ang")
            .key("fuzzy_type").string("Final").key("enabled").boolean(true).end_object();
    }
    w.end_array();
    w.key("frequency").begin_object().key("decay").number(0.95).key("boost").integer(3).end_object();
    w.end_object();
    return w.take();
}

// The text depends on n alone, and n = 0 gives an empty array. Words alternate and the dict ids
// repeat after 17 records, so record 20 has the word 输入法, freq 20 and dict-3.
std::string records_text(int n) {
    Writer w;
    w.begin_array();
    for (int i = 0; i < n; ++i) {
        w.begin_object()
            .key("word").string(i % 2 ? "你好" : "输入法")
            .key("freq").unsigned_integer(static_cast<std::uint64_t>(i % 65536))
            .key("dict_id").string(std::string("dict-").append(std::to_string(i % 17)))
            .end_object();
    }
    w.end_array();
    return w.take();
}

// The text is built before the loop, so only parsing and freeing the result are timed.
void BM_ParseConfig(benchmark::State& state) {
    const std::string text = config_like_text();
    for (auto _ : state) {
        auto v = parse_strict(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfig);

// Covers the whole read of a small record: the parse, then two lookups by key with their
// conversion to integers.
void BM_ParseFrequencyRecord(benchmark::State& state) {
    const std::string text = R"({"use_count":12,"last_used":1718000000})";
    for (auto _ : state) {
        auto v = parse_strict(text);
        // The parse result is dereferenced without a test, so the literal above must stay one that
        // the strict reader accepts.
        auto use = get_u32((*v)["use_count"], "use_count");
        auto last = get_u64((*v)["last_used"], "last_used");
        benchmark::DoNotOptimize(use);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFrequencyRecord);

// Reports both bytes and records per second, so the runs with 100 and 10000 records can be
// compared directly.
void BM_ParseRecordArray(benchmark::State& state) {
    const std::string text = records_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto v = parse_strict(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseRecordArray)->Arg(100)->Arg(10000);

// Times the writer driven directly, with no tree in between; making the small key and id strings
// is part of the time.
void BM_WriteCompactRecords(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = records_text(n);
        // Each pass makes its text anew and drops it, so the sizes are summed here for the byte
        // rate.
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WriteCompactRecords)->Arg(100)->Arg(10000);

// The tree is parsed once before the loop, so the time is that of walking it and writing the
// indented text.
void BM_WriteConfigTreePretty(benchmark::State& state) {
    const Value tree = *parse_strict(config_like_text());
    for (auto _ : state) {
        std::string text = to_text(tree, Layout::Pretty);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteConfigTreePretty);

void BM_FormatDouble(benchmark::State& state) {
    // Mixes short fractions, whole numbers, very small and very large exponents, and a value that
    // needs 17 significant digits to read back unchanged.
    const double values[] = {0.95, 1.0, 13.0, 1e-7, 123456.789, 2.5e300, 0.30000000000000004};
    for (auto _ : state) {
        for (double v : values) {
            std::string s = format_double(v);
            benchmark::DoNotOptimize(s);
        }
    }
    // One pass formats all seven values, so the item rate counts single numbers, not passes.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(values)));
}
BENCHMARK(BM_FormatDouble);

}  // namespace
}  // namespace zelm::json
