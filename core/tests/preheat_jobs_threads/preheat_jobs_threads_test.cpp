// The preheat where threads meet: a re-preheat against a running preheat, preheating
// switched off under a run, status writers against a reader of the file, lookups against
// a run that fills the maps, and the frequency upgrade beside a run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dict/preheat_reads.h"
#include "dict/usage.h"
#include "support/gzip_fixture.h"
#include "support/preheat_fixture.h"

namespace zelm {
namespace {

using testing::fixture_frequency;
using testing::fixture_word;
using testing::PreheatJobsTest;
using testing::StageGate;

// Stale content that a fresh run must not keep.
constexpr std::string_view SENTINEL = "哨兵";

// Where `text` first occurs in the log; npos when it does not.
std::size_t at(const std::string& log, std::string_view text) { return log.find(text); }

bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Repreheat = PreheatJobsTest;

// The request cancels the run held between stages 1 and 2; the run stops at that boundary,
// the request empties the maps and a new run loads everything from stage 1.
TEST_F(Repreheat, DuringStageTwoTheRunStopsAtTheBoundaryAndANewOneStartsFromEmptyMaps) {
    auto cache = preheat_cache();
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    ASSERT_TRUE(gate.wait_held());
    cache->static_freq.insert(std::string(SENTINEL), 1);

    ::testing::internal::CaptureStderr();
    std::thread requester([&] { request_repreheat(store()); });
    ASSERT_TRUE(wait_until([&] { return cache->cancel_requested.load(); }));
    gate.release();
    requester.join();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    const std::string log = ::testing::internal::GetCapturedStderr();

    for (const char* once : {"[PREHEAT] 预热被取消", "[PREHEAT] 已触发重新预热", "[PREHEAT] 开始预热...",
                             "[PREHEAT] 阶段1完成", "[PREHEAT] 阶段2完成", "[PREHEAT] 阶段3完成", "[PREHEAT] 预热完成!"}) {
        EXPECT_EQ(occurrences(log, once), 1u) << once << "\n" << log;
    }
    // The old run loaded nothing after the cancel; the new one started at stage 1.
    EXPECT_LT(at(log, "预热被取消"), at(log, "开始预热..."));
    EXPECT_LT(at(log, "开始预热..."), at(log, "阶段1完成"));

    EXPECT_FALSE(cache->static_freq.contains(std::string(SENTINEL)));
    EXPECT_EQ(count_preheat_cache(), full_counts());
    EXPECT_EQ(cache->stage.load(), PREHEAT_STAGE_WUBI_HOT);
    EXPECT_FALSE(cache->is_preheating.load());
    EXPECT_FALSE(cache->cancel_requested.load());
    EXPECT_EQ(status()["status_text"], "完全就绪");
    EXPECT_EQ(status()["is_preheating"], false);
}

// A run that does not stop within the wait keeps the request: when it stops (at the next
// boundary) or ends (after its last stage), it empties the maps and starts over itself.
TEST_F(Repreheat, ARunThatOutlastsTheWaitStartsOverItselfWhenItStops) {
    for (const std::uint32_t held_after : {PREHEAT_STAGE_USER_FREQ, PREHEAT_STAGE_WUBI_HOT}) {
        SCOPED_TRACE("held after stage " + std::to_string(held_after));
        auto cache = preheat_cache();
        reset_preheat_cache(*cache);
        PreheatTimings timings;
        timings.repreheat_wait = std::chrono::milliseconds(30);
        timings.repreheat_poll = std::chrono::milliseconds(2);
        set_preheat_timings_for_tests(timings);
        StageGate gate(held_after);
        start_preheat(store());
        ASSERT_TRUE(gate.wait_held());

        ::testing::internal::CaptureStderr();
        request_repreheat(store());  // gives up waiting
        EXPECT_TRUE(cache->is_preheating.load());
        EXPECT_TRUE(cache->cancel_requested.load()) << "the old run still stops at its next boundary";
        cache->static_freq.insert(std::string(SENTINEL), 1);
        gate.release();
        ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
        const std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(occurrences(log, "[PREHEAT] 上一轮预热迟迟不结束，等它停下后由它重新预热"), 1u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 已触发重新预热"), 1u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 开始预热..."), 1u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 预热被取消"), held_after == PREHEAT_STAGE_WUBI_HOT ? 0u : 1u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 预热完成!"), 1u) << "only the new run ends\n" << log;
        EXPECT_FALSE(cache->static_freq.contains(std::string(SENTINEL)));
        EXPECT_EQ(count_preheat_cache(), full_counts());
        EXPECT_EQ(cache->stage.load(), PREHEAT_STAGE_WUBI_HOT);
        EXPECT_FALSE(cache->is_preheating.load());
        EXPECT_EQ(status()["status_text"], "完全就绪");
    }
}

// Preheating switched off while a run is held between two stages (the configuration reload
// clears the flag and empties the maps): the run stops at the boundary and leaves nothing
// in the maps; a pending re-preheat is dropped with it.
TEST_F(Repreheat, SwitchedOffMidRunTheRunStopsAndLeavesTheMapsEmpty) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "with a pending re-preheat" : "alone");
        auto cache = preheat_cache();
        cache->enabled = true;
        PreheatTimings timings;
        timings.repreheat_wait = std::chrono::milliseconds(10);
        set_preheat_timings_for_tests(timings);
        StageGate gate(PREHEAT_STAGE_STATIC_FREQ);
        start_preheat(store());
        ASSERT_TRUE(gate.wait_held());
        ::testing::internal::CaptureStderr();
        if (pending) request_repreheat(store());

        cache->enabled = false;
        reset_preheat_cache(*cache);
        // What the run puts in after the switch must not stay either.
        cache->user_freq.insert(std::string(SENTINEL), 1);
        gate.release();
        ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
        const std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(occurrences(log, "[PREHEAT] 预热被取消"), 1u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 阶段3完成"), 0u) << log;
        EXPECT_EQ(occurrences(log, "[PREHEAT] 已触发重新预热"), 0u) << log;
        EXPECT_FALSE(cache->is_preheating.load());
        EXPECT_EQ(cache->stage.load(), PREHEAT_STAGE_NONE);
        EXPECT_EQ(count_preheat_cache(), preheat_counts(0, 0, 0, 0));
        const auto status = this->status();
        EXPECT_EQ(status["enabled"], false);
        EXPECT_EQ(status["status_text"], "未开始");
        EXPECT_EQ(status["is_preheating"], false);
    }
}

using PreheatStatusThreads = PreheatJobsTest;

// Writers that overlap (two status writers, direct writes, a run changing the counts) and
// a reader that reads the file as zelm-prefs does: every read is one whole snapshot.
TEST_F(PreheatStatusThreads, OverlappingWritersNeverLeaveATornFile) {
    write_preheat_status();
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (writing.load()) {
            std::ifstream in(status_path(), std::ios::binary);
            // Windows refuses to open a file at the moment it is being replaced; that read
            // saw nothing at all, which is not a torn file.
            if (!in) continue;
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto parsed = nlohmann::json::parse(text, nullptr, false);
            ASSERT_FALSE(parsed.is_discarded()) << text;
            ASSERT_EQ(parsed.size(), 10u) << text;
            ASSERT_TRUE(parsed["total_count"].is_number_unsigned()) << text;
            EXPECT_EQ(parsed["total_count"].get<std::uint64_t>(),
                      parsed["user_freq_count"].get<std::uint64_t>() + parsed["static_freq_count"].get<std::uint64_t>() +
                          parsed["wubi_hot_entry_count"].get<std::uint64_t>());
            reads.fetch_add(1);
        }
    });
    start_preheat(store());
    start_preheat_status_writer();
    start_preheat_status_writer();
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([] {
            for (int i = 0; i < 10; ++i) write_preheat_status();
        });
    }
    for (auto& t : writers) t.join();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    ASSERT_TRUE(wait_until([&] { return reads.load() > 0; }));
    writing = false;
    reader.join();
    EXPECT_EQ(status()["status_text"], "完全就绪");
    EXPECT_EQ(status()["is_preheating"], false);
}

using PreheatLookups = PreheatJobsTest;

// The lookups of key presses read the maps while runs fill and empty them: whatever they
// find is what the store holds.
TEST_F(PreheatLookups, LookupsDuringRunsAnswerWhatTheStoreHolds) {
    auto cache = preheat_cache();
    std::atomic<bool> running{true};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            std::size_t i = static_cast<std::size_t>(r);
            while (running.load()) {
                i = (i + 7) % testing::STATIC_WORDS;
                EXPECT_EQ(cached_static_frequency(*store(), fixture_word(i)), fixture_frequency(i));
                const std::size_t learned = i % testing::LEARNED_RECORDS;
                EXPECT_EQ(cached_use_count(*store(), "c" + std::to_string(learned), fixture_word(learned)),
                          learned + 1);
                std::vector<HotWord> hot;
                if (cache->wubi_hot.find("b", hot)) {
                    ASSERT_EQ(hot.size(), 2u);
                    EXPECT_EQ(hot[0].word, fixture_word(3));
                }
                if (i % 16 == 0) {  // counting locks whole maps: now and then, as a status write does
                    const PreheatCounts counts = count_preheat_cache();
                    EXPECT_LE(counts.user_freq_count, testing::LEARNED_RECORDS);
                    EXPECT_LE(counts.static_freq_count, testing::STATIC_WORDS);
                    EXPECT_LE(counts.wubi_hot_entry_count, testing::HOT_ENTRIES);
                }
            }
        });
    }
    start_preheat(store());
    ASSERT_TRUE(wait_run_over());
    for (int round = 0; round < 3; ++round) {
        request_repreheat(store());
        ASSERT_TRUE(wait_run_over());
    }
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    running = false;
    for (auto& t : readers) t.join();
    EXPECT_EQ(count_preheat_cache(), full_counts());
}

class UpgradeBesideARun : public PreheatJobsTest {
protected:
    void SetUp() override {
        PreheatJobsTest::SetUp();
        write([&](lmdb::WriteTxn& txn) { ASSERT_TRUE(txn.del(store()->meta, META_FREQUENCY_SOURCE)); });
    }

    FrequencyListSource source() const {
        return [this] { return std::span<const unsigned char>(list_); };
    }

    std::optional<std::uint32_t> cached(const std::string& word) const {
        std::uint32_t v = 0;
        if (preheat_cache()->static_freq.find(word, v)) return v;
        return std::nullopt;
    }

    bool stored(std::string_view word) const {
        auto txn = store()->env.begin_read();
        return txn && txn->get(store()->freq_db, word).value_or(std::nullopt).has_value();
    }

    const std::vector<unsigned char> list_ = test::gzip_bytes(fixture_word(0) + "\t77777\n新词\t5\n");
};

// The upgrade waits for the run and then writes: the new counts are the last word.
TEST_F(UpgradeBesideARun, WaitsForTheRunThenRefills) {
    PreheatTimings timings;
    timings.upgrade_poll = std::chrono::milliseconds(2);
    timings.upgrade_polls = 30000;  // about a minute
    set_preheat_timings_for_tests(timings);
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    ASSERT_TRUE(gate.wait_held());
    std::thread upgrade([&] { run_frequency_upgrade(*store(), source()); });
    ASSERT_TRUE(wait_until([&] { return stored("新词"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cached("新词"), std::nullopt) << "written while the run was going";
    gate.release();
    upgrade.join();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    EXPECT_EQ(cached("新词"), 5u);
    EXPECT_EQ(cached(fixture_word(0)), 77777u);
    EXPECT_FALSE(preheat_cache()->is_preheating.load());
}

// Given up waiting (here at once), both write the map at the same time; each word ends
// with the old or the new count, and the new words are there.
TEST_F(UpgradeBesideARun, WithoutWaitingBothWriteTheMap) {
    PreheatTimings timings;
    timings.upgrade_polls = 0;
    set_preheat_timings_for_tests(timings);
    start_preheat(store());
    std::thread upgrade([&] { run_frequency_upgrade(*store(), source()); });
    upgrade.join();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    EXPECT_EQ(cached("新词"), 5u);
    const auto first = cached(fixture_word(0));
    EXPECT_TRUE(first == 77777u || first == fixture_frequency(0)) << first.value_or(0);
}

}  // namespace
}  // namespace zelm
